// Streams written by libjpeg-turbo's cjpeg, decoded by the codec and by libjpeg (accurate
// integer IDCT).  The codec's up-sampling replicates chroma at MCU edges where libjpeg
// interpolates across them, so sub-sampled streams differ a little near MCU boundaries.
#include "imaging/jpeg/JpegCodec.h"
#include "imaging/jpeg/JpegErrors.h"

#include "JpegTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace kv::jpeg {
namespace {

using namespace test;

// Compares decoded pictures sample by sample, against libjpeg within tolerances and between the
// fast and the reference pipeline exactly. A case names the picture size, the cjpeg options and
// the largest difference and lowest PSNR still accepted. Each test encodes a generated picture,
// decodes the same bytes through every path it compares, and requires success before it looks at
// samples. Separate scans are repeated with a private temporary folder, to see that spill files
// are removed. The last tests cover the other image layouts and RGB data without a colour
// transform.
struct OracleCase {
    const char* pszName;
    int32_t nWidth, nHeight, nComponents;
    const char* pszOptions;
    int nMaxDifference;
    double dMinPsnr;
};

// Grey and 1x1 streams get tight limits because only rounding can differ, while sub-sampled ones
// allow for the different chroma interpolation. A restart value with B counts MCUs, without it MCU
// rows. At quality 10 the scaled quantisation values exceed 255, so -baseline is needed to hold
// them to the 8-bit tables the codec accepts.
const OracleCase kCases[] = {
    {"Grey", 64, 48, 1, "-grayscale", 1, 55},
    {"GreyOdd", 17, 33, 1, "-grayscale -quality 95", 1, 55},
    {"GreyRestart", 40, 40, 1, "-grayscale -restart 2B", 1, 55},
    {"Colour444", 64, 48, 3, "-sample 1x1", 3, 50},
    {"Colour444Odd", 17, 33, 3, "-sample 1x1 -quality 95", 3, 50},
    {"Colour422", 64, 48, 3, "-sample 2x1", 40, 40},
    {"Colour420", 64, 48, 3, "-sample 2x2", 40, 40},
    {"Colour420Odd", 17, 33, 3, "-sample 2x2", 40, 38},
    {"Colour420Restart", 100, 60, 3, "-sample 2x2 -restart 1", 40, 40},
    {"Colour420RestartBlocks", 100, 60, 3, "-sample 2x2 -restart 3B", 40, 40},
    {"Colour440", 48, 40, 3, "-sample 1x2", 40, 40},
    {"MixedFactors", 48, 40, 3, "-sample 2x1,1x2,1x1", 60, 35},
    {"OnePixel", 1, 1, 3, "-sample 2x2", 3, 40},
    {"LowQuality", 80, 24, 3, "-sample 2x2 -quality 10 -baseline", 60, 30},
    {"OptimisedTables", 64, 48, 3, "-sample 2x2 -optimize", 40, 40},
};

class OracleDecode : public ::testing::TestWithParam<OracleCase> { };

void ExpectClose(const Picture& ours, const Picture& oracle, const OracleCase& c)
{
    // The checks do not end the function, so the measured figures are printed for a failing case
    // as well.
    const Difference d = Compare(ours, oracle);
    EXPECT_LE(d.nMax, c.nMaxDifference);
    EXPECT_GE(d.dPsnr, c.dMinPsnr);
    std::printf("[oracle] %-24s max %3d  PSNR %.1f dB\n", c.pszName, d.nMax, d.dPsnr);
}

TEST_P(OracleDecode, MatchesLibjpegWithinTolerance)
{
    const OracleCase& c = GetParam();
    const auto stream = EncodeWithCjpeg(MakePicture(c.nWidth, c.nHeight, c.nComponents), c.pszOptions);
    Picture ours, reference;
    ASSERT_EQ(DecodeResult(stream, ours), 0);
    ASSERT_EQ(DecodeResult(stream, reference, true), 0);
    // No tolerance here: both pipelines have to agree on each sample, whatever their distance from
    // libjpeg.
    EXPECT_EQ(ours.samples, reference.samples) << "fast and reference pipelines differ";
    const Picture oracle = DecodeWithLibjpeg(stream);
    // The shapes are asserted first, so that the comparison works on pictures of equal size.
    ASSERT_EQ(ours.nWidth, oracle.nWidth);
    ASSERT_EQ(ours.nHeight, oracle.nHeight);
    ASSERT_EQ(ours.nComponents, oracle.nComponents);
    ExpectClose(ours, oracle, c);
}

INSTANTIATE_TEST_SUITE_P(Cjpeg, OracleDecode, ::testing::ValuesIn(kCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.pszName); });

// One scan per component (a sequential scan script), where every component has its own
// cursor into the data and sub-sampled first block rows go through a spill stream.
class SeparateScans : public ::testing::TestWithParam<OracleCase> { };

TEST_P(SeparateScans, MatchLibjpegWithinTolerance)
{
    const OracleCase& c = GetParam();
    CTempFolder folder;
    {
        // The inner block closes the file, which puts the script on disk before cjpeg opens it.
        std::ofstream script(folder.File("scans.txt"));
        script << "0;\n1;\n2;\n";
    }
    const std::string strOptions = std::string(c.pszOptions) + " -scans " + folder.File("scans.txt");
    const auto stream = EncodeWithCjpeg(MakePicture(c.nWidth, c.nHeight, 3), strOptions);
    // Spill streams live in the temporary folder while the image decodes, and are gone after.
    CTempFolder spill;
    Picture ours, reference;
    int32_t nOurs = 0;
    int32_t nReference = 0;
    {
        // The override covers the two decodes alone. The error codes are kept in variables and
        // judged after the temporary directory is back to normal.
        const CTempDirOverride tmpdir(spill.Path());
        nOurs = DecodeResult(stream, ours);
        nReference = DecodeResult(stream, reference, true);
    }
    ASSERT_EQ(nOurs, 0);
    ASSERT_EQ(nReference, 0);
    // Holds only if each decode has removed its spill files by the time it returns.
    EXPECT_TRUE(std::filesystem::is_empty(spill.Path()));
    EXPECT_EQ(ours.samples, reference.samples);
    ExpectClose(ours, DecodeWithLibjpeg(stream), c);
}

INSTANTIATE_TEST_SUITE_P(Cjpeg, SeparateScans,
                         ::testing::Values(OracleCase{"Scans444", 40, 24, 3, "-sample 1x1", 3, 50},
                                           OracleCase{"Scans420", 64, 48, 3, "-sample 2x2", 40, 40},
                                           OracleCase{"Scans420Odd", 17, 33, 3, "-sample 2x2", 40, 38},
                                           OracleCase{"Scans420Restart", 50, 40, 3, "-sample 2x2 -restart 1", 40, 38},
                                           OracleCase{"Scans422", 33, 17, 3, "-sample 2x1", 40, 38}),
                         [](const auto& testInfo) { return std::string(testInfo.param.pszName); });

// Larger, noisy pictures at high quality: long codes, many stuffed 0xFF bytes and restart
// markers across the fast reader's eight-byte loads; the fast pipeline equals the reference.
struct EqualityCase {
    // There are no limits in this type because these streams are not compared with libjpeg.
    const char* pszName;
    int32_t nWidth, nHeight, nComponents;
    const char* pszOptions;
};

class FastEqualsReference : public ::testing::TestWithParam<EqualityCase> { };

TEST_P(FastEqualsReference, OnLargerStreams)
{
    const EqualityCase& c = GetParam();
    const auto stream = EncodeWithCjpeg(MakePicture(c.nWidth, c.nHeight, c.nComponents, 7), c.pszOptions);
    Picture fast, reference;
    ASSERT_EQ(DecodeResult(stream, fast), 0);
    ASSERT_EQ(DecodeResult(stream, reference, true), 0);
    EXPECT_EQ(fast.samples, reference.samples);
}

// The sizes leave partial MCUs at the right and bottom edges: 203 = 12 * 16 + 11 and 131 = 8 * 16
// + 3, while 161 and 97 go just one sample past a multiple of 8.
INSTANTIATE_TEST_SUITE_P(
    Cjpeg, FastEqualsReference,
    ::testing::Values(EqualityCase{"Grey", 203, 131, 1, "-grayscale -quality 100"},
                      EqualityCase{"GreyRestart", 203, 131, 1, "-grayscale -quality 98 -restart 5B"},
                      EqualityCase{"Colour444", 161, 97, 3, "-sample 1x1 -quality 100"},
                      EqualityCase{"Colour422", 161, 97, 3, "-sample 2x1 -quality 97"},
                      EqualityCase{"Colour420", 203, 131, 3, "-sample 2x2 -quality 100"},
                      EqualityCase{"Colour420Restart", 203, 131, 3, "-sample 2x2 -quality 95 -restart 1"},
                      EqualityCase{"Colour420Low", 203, 131, 3, "-sample 2x2 -quality 20 -baseline"},
                      EqualityCase{"Optimised", 203, 131, 3, "-sample 2x2 -quality 100 -optimize"}),
    [](const auto& testInfo) { return std::string(testInfo.param.pszName); });

// The Plane and Separate layouts of the image description hold the same samples as Pixel.
TEST(ImageLayouts, PlaneAndSeparateMatchPixel)
{
    const auto stream = EncodeWithCjpeg(MakePicture(21, 19, 3), "-sample 2x2");
    Picture pixel;
    ASSERT_TRUE(DecodeWithCodec(stream, pixel));
    ASSERT_TRUE(JpegStartLibrary(1));
    for (int32_t nKind : {kImagePlane, kImageSeparate}) {
        std::vector<uint8_t> data(stream);
        CodecStreamPtr pIn = OpenMemoryStream(data.data(), static_cast<int32_t>(data.size()));
        CJpegCodecPtr pCodec = JpegCreateCodec(kCodecJfif);
        pCodec->SetMainStream(pIn.get());
        ASSERT_TRUE(pCodec->ReadHeaders());
        ASSERT_TRUE(pCodec->Start());
        // The plane layout puts all components one after another into the first buffer, 3 * 399
        // bytes; the separate layout uses one buffer of 399 bytes for each.
        std::vector<std::vector<uint8_t>> planes(3, std::vector<uint8_t>(21 * 19 * (nKind == kImagePlane ? 3 : 1)));
        std::vector<CodecStreamPtr> outs;
        CJpegImagePtr pImage = JpegCreateImage(nKind);
        pImage->m_nStreams = nKind == kImagePlane ? 1 : 3;
        for (int i = 0; i < pImage->m_nStreams; ++i) {
            outs.push_back(OpenMemoryStream(planes[static_cast<size_t>(i)].data(),
                                            static_cast<int32_t>(planes[static_cast<size_t>(i)].size())));
            // The image holds bare pointers, so outs has to keep the streams alive until decoding
            // is over.
            pImage->m_pStreams[static_cast<size_t>(i)] = outs.back().get();
        }
        pImage->m_nWidth = 21;
        pImage->m_nHeight = 19;
        pImage->m_nComponents = 3;
        // The loop has no step of its own: JpegDecodeBand takes the row by reference and moves it
        // past the rows it wrote.
        for (int32_t nRow = 0; nRow < 19;)
            ASSERT_TRUE(JpegDecodeBand(*pCodec, *pImage, nRow, 0));
        for (size_t i = 0; i < 21 * 19; ++i)
            for (size_t c = 0; c < 3; ++c) {
                // For the second component, sample 5 is at 399 + 5 = 404 in the plane layout and
                // at index 5 of the second buffer in the separate one.
                const uint8_t v = nKind == kImagePlane ? planes[0][c * 21 * 19 + i] : planes[c][i];
                ASSERT_EQ(v, pixel.samples[i * 3 + c]) << i;
            }
        // Ends decoding while the input and output streams still exist; the codecs themselves are
        // gone before the library stops after the loop.
        pCodec->EndDecode();
    }
    JpegStopLibrary();
}

TEST(RgbData, AdobeStreamWithoutTransformPassesThrough)
{
    const Picture picture = MakePicture(40, 24, 3);
    const auto stream = EncodeWithLibjpeg(picture, 2 /* JCS_RGB */, 2 /* JCS_RGB */, false);
    Picture ours;
    // As the JPEG image class does for an Adobe segment with transform 0.
    ASSERT_TRUE(DecodeWithCodec(stream, ours, false, kColorRgb));
    const Difference d = Compare(ours, DecodeWithLibjpeg(stream));
    // The limit is below the 3 allowed for 1x1 colour streams, since no YCC conversion adds its
    // own rounding.
    EXPECT_LE(d.nMax, 2);
    std::printf("[oracle] %-24s max %3d  PSNR %.1f dB\n", "AdobeRgb", d.nMax, d.dPsnr);
    // The fast pipeline's interleaving of RGB samples gives what the reference gives, on an
    // odd-sized page.
    for (const Picture& source : {picture, MakePicture(37, 19, 3, 6)}) {
        const auto rgb = EncodeWithLibjpeg(source, 2 /* JCS_RGB */, 2 /* JCS_RGB */, false);
        Picture fast, reference;
        ASSERT_TRUE(DecodeWithCodec(rgb, fast, false, kColorRgb));
        ASSERT_TRUE(DecodeWithCodec(rgb, reference, true, kColorRgb));
        EXPECT_EQ(fast.samples, reference.samples) << source.nWidth;
    }
}

}  // namespace
}  // namespace kv::jpeg
