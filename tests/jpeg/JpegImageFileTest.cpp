// CJpegImageFile: the model its header gives, and regions decoded band by band.
#include "imaging/DiskFile.h"
#include "imaging/ImageException.h"
#include "imaging/MemoryFile.h"
#include "imaging/jpeg/JpegErrors.h"
#include "imaging/jpeg/JpegImageFile.h"

#include "JpegTestSupport.h"

#include <gtest/gtest.h>

namespace kv::imaging {
namespace {

using namespace kv::jpeg::test;

// A JPEG image over a memory file holding the stream.
class JpegImage : public ::testing::Test {
protected:
    // The bytes are moved into the member before Attach takes their address, so they are still
    // there when later region reads need them.
    void Load(std::vector<uint8_t> stream)
    {
        m_data = std::move(stream);
        m_file.Attach(m_data.data(), m_data.size());
        m_image.ReadHeader(m_file);
    }
    // Reads rows [nTop, nBottom) of the whole width.
    std::vector<uint8_t> Rows(int32_t nTop, int32_t nBottom)
    {
        ImageBounds bounds;
        m_image.GetBounds(bounds);
        // The arguments are the image's width and height, then left, top, right and bottom of the
        // region. nBottom may lie below the image; the result then still has nBottom - nTop rows.
        CImageBuffer buffer({bounds.nRight, bounds.nBottom, 0, nTop, bounds.nRight, nBottom});
        m_image.ReadRegion(buffer);
        const size_t nBytes = static_cast<size_t>(buffer.GetFormat().nRowBytes) * static_cast<size_t>(nBottom - nTop);
        return std::vector<uint8_t>(buffer.Pixels(), buffer.Pixels() + nBytes);
    }
    // Declared ahead of the file and the image so that it is destroyed after them.
    std::vector<uint8_t> m_data;
    CMemoryFile m_file;
    CJpegImageFile m_image{kDpi72, kDpi72};
};

// Patches the JFIF header in place. Counted from the 0xFF of the APP0 marker, the units byte is at
// 11, and the two densities follow at 12 and 14, high byte first. Units are 0 for a bare aspect
// ratio, 1 for dots per inch and 2 for dots per centimetre.
std::vector<uint8_t> WithDensity(std::vector<uint8_t> s, uint8_t nUnits, uint16_t wX, uint16_t wY)
{
    const size_t n = FindMarker(s, 0xE0);
    s[n + 11] = nUnits;
    s[n + 12] = static_cast<uint8_t>(wX >> 8);
    s[n + 13] = static_cast<uint8_t>(wX);
    s[n + 14] = static_cast<uint8_t>(wY >> 8);
    s[n + 15] = static_cast<uint8_t>(wY);
    return s;
}

// With units 0 the densities 1 and 1 say nothing about size, so the resolution stays at the 72 dpi
// given to the constructor.
TEST_F(JpegImage, GreyJfifWithoutUnitsIsGray8At72Dpi)
{
    Load(WithDensity(EncodeWithCjpeg(MakePicture(30, 20, 1), "-grayscale"), 0, 1, 1));
    ImageFormat format;
    m_image.GetFormat(format);
    EXPECT_EQ(format.nPixelType, Gray8);
    EXPECT_EQ(format.nRowBytes, 30);
    ASSERT_TRUE(format.pColorTable);
    EXPECT_TRUE(ColorTablesEqual(format.pColorTable.get(), ColorTable::StandardGray().get()));
    Resolution resolution;
    m_image.GetResolution(resolution);
    EXPECT_EQ(resolution.nX, kDpi72);
    EXPECT_EQ(resolution.nY, kDpi72);
    EXPECT_EQ(m_image.FormatKind(), kFormatKindJpeg);
    ImageBounds bounds;
    m_image.GetBounds(bounds);
    EXPECT_EQ(bounds.nRight, 30);
    EXPECT_EQ(bounds.nBottom, 20);
}

// 118 dots per centimetre times 2.54 is 299.72, which is cut to 299 and not rounded to 300.
// Resolutions are 16.16 fixed point, hence the factor 65536.
TEST_F(JpegImage, DotsPerCentimetreBecomeTruncatedDotsPerInch)
{
    Load(WithDensity(EncodeWithCjpeg(MakePicture(16, 16, 3), ""), 2, 118, 118));
    Resolution resolution;
    m_image.GetResolution(resolution);
    EXPECT_EQ(resolution.nX, 299 * 65536);
    EXPECT_EQ(resolution.nY, 299 * 65536);
    ImageFormat format;
    m_image.GetFormat(format);
    EXPECT_EQ(format.nPixelType, Rgb24);
    EXPECT_EQ(format.nRowBytes, 48);
}

// 56065 * 65536 is 3674275840, more than an int32_t can hold, so X is clamped instead of wrapping
// to a negative value. Y is converted independently and stays exact.
TEST_F(JpegImage, DensityBeyondFixedPointIsTakenAsTheLargest)
{
    Load(WithDensity(EncodeWithCjpeg(MakePicture(16, 16, 1), "-grayscale"), 1, 56065, 300));
    Resolution resolution;
    m_image.GetResolution(resolution);
    EXPECT_EQ(resolution.nX, INT32_MAX);
    EXPECT_EQ(resolution.nY, 300 * 65536);
}

TEST_F(JpegImage, CommentBecomesTheDescription)
{
    const auto s = EncodeWithCjpeg(MakePicture(16, 16, 1), "-grayscale");
    // Offset 2 is directly behind the two-byte start-of-image marker. The segment length 7 counts
    // its own two bytes, which leaves five for the text.
    Load(Inserted(s, 2, {0xFF, 0xFE, 0x00, 0x07, 'h', 'e', 'l', 'l', 'o'}));
    EXPECT_EQ(m_image.Description(), "hello");
    EXPECT_EQ(m_image.DescriptionLength(), 5);
}

TEST_F(JpegImage, StreamWithoutTablesDecodesWithAnnexKTables)
{
    // cjpeg's quality 50 tables and its default Huffman tables are those of Annex K.
    const auto full = EncodeWithCjpeg(MakePicture(48, 32, 3), "-quality 50 -sample 2x2");
    Picture expected;
    ASSERT_TRUE(DecodeWithCodec(full, expected));
    // Removes the quantisation tables (0xDB) and the Huffman tables (0xC4), so the decoder has to
    // supply both kinds itself.
    Load(WithoutSegments(WithoutSegments(full, 0xDB), 0xC4));
    EXPECT_EQ(Rows(0, 32), expected.samples);
}

// Quality 92 and optimised Huffman codes make these tables differ from the defaults, so falling
// back to the Annex K tables could not give the expected samples.
TEST_F(JpegImage, SharedTablesAreLoadedBeforeTheStream)
{
    const auto full = EncodeWithCjpeg(MakePicture(48, 32, 3), "-quality 92 -sample 2x2 -optimize");
    Picture expected;
    ASSERT_TRUE(DecodeWithCodec(full, expected));
    // Has to come before Load, because Load reads the header and the stream itself no longer
    // carries tables.
    m_image.SetSharedTables(TablesOnly(full));
    Load(WithoutSegments(WithoutSegments(full, 0xDB), 0xC4));
    EXPECT_EQ(Rows(0, 32), expected.samples);
}

TEST_F(JpegImage, FourComponentsAreRefused)
{
    const Picture cmyk = [] {
        Picture p = MakePicture(16, 16, 3);
        Picture q{16, 16, 4, std::vector<uint8_t>(16 * 16 * 4)};
        // The fourth component repeats the first, since c % 3 is 0 for c = 3. The values do not
        // matter, only the component count.
        for (size_t i = 0; i < 256; ++i)
            for (size_t c = 0; c < 4; ++c)
                q.samples[i * 4 + c] = p.samples[i * 3 + (c % 3)];
        return q;
    }();
    try {
        Load(EncodeWithLibjpeg(cmyk, 4 /* JCS_CMYK */, 4, false));
        FAIL() << "accepted";
    } catch (const CImageException& e) {
        EXPECT_EQ(e.Code(), kImageErrJpegLayout);
    }
    // After a refused header the image must not hold on to the file.
    EXPECT_EQ(m_image.File(), nullptr);
}

TEST_F(JpegImage, CodecFailuresThrowTheirCodes)
{
    auto s = EncodeWithCjpeg(MakePicture(32, 32, 3), "-sample 2x2");
    const size_t nFrame = FindMarker(s, 0xC0);
    // These are the sampling bytes of the second and third component in the frame header. With 2x2
    // luma they make all three components 2x2, a layout the codec refuses; its own error code must
    // arrive unchanged in the CImageException.
    s[nFrame + 14] = 0x22;
    s[nFrame + 17] = 0x22;
    try {
        Load(s);
        FAIL() << "accepted";
    } catch (const CImageException& e) {
        EXPECT_EQ(e.Code(), kv::jpeg::kJpegErrSampling);
    }
    try {
        // These bytes do not begin with a start-of-image marker, so the refusal carries the image
        // layer's layout code and not a codec code.
        Load(std::vector<uint8_t>{0x00, 0x01, 0x02});
        FAIL() << "accepted";
    } catch (const CImageException& e) {
        EXPECT_EQ(e.Code(), kImageErrJpegLayout);
    }
}

// Greyscale bands are 8 rows high, so 20 rows take three bands, the last with 4 real rows. The
// counter rising by one per region shows that going forward does not decode earlier bands again.
TEST_F(JpegImage, RegionsInOrderDecodeEachBandOnce)
{
    const auto stream = EncodeWithCjpeg(MakePicture(24, 20, 1), "-grayscale");
    Picture expected;
    ASSERT_TRUE(DecodeWithCodec(stream, expected));
    Load(stream);
    EXPECT_EQ(m_image.BandHeight(), 8);
    std::vector<uint8_t> all = Rows(0, 8);
    EXPECT_EQ(m_image.BandsDecoded(), 1);
    auto second = Rows(8, 16);
    EXPECT_EQ(m_image.BandsDecoded(), 2);
    auto third = Rows(16, 24);  // past the last row: only rows that exist
    EXPECT_EQ(m_image.BandsDecoded(), 3);
    all.insert(all.end(), second.begin(), second.end());
    // The third region has 8 rows of 24 bytes, but only its first 4 lie inside the image.
    all.insert(all.end(), third.begin(), third.begin() + 4 * 24);
    EXPECT_EQ(all, expected.samples);
}

// With 2x2 sampling a band is 16 rows, so two successive 8-row regions share one band. The count
// goes 1, 1, 2, 2 and so on up to 4.
TEST_F(JpegImage, BandCacheServesRegionsInsideTheLastBands)
{
    const auto stream = EncodeWithCjpeg(MakePicture(20, 64, 3), "-sample 2x2");
    Picture expected;
    ASSERT_TRUE(DecodeWithCodec(stream, expected));
    m_image.SetOption(1);
    Load(stream);
    EXPECT_EQ(m_image.BandHeight(), 16);
    std::vector<uint8_t> all;
    for (int32_t nTop = 0; nTop < 64; nTop += 8) {
        auto rows = Rows(nTop, nTop + 8);
        all.insert(all.end(), rows.begin(), rows.end());
        EXPECT_EQ(m_image.BandsDecoded(), nTop / 16 + 1) << nTop;
    }
    EXPECT_EQ(all, expected.samples);
    // Rows of the last three bands can be read again.
    auto again = Rows(20, 30);
    // Rows 20 to 29 lie in the second of four bands, which is still among the last three. A row is
    // 20 * 3 = 60 bytes.
    EXPECT_TRUE(std::equal(again.begin(), again.end(), expected.samples.begin() + 20 * 60));
}

TEST_F(JpegImage, RegionIsClippedAndPlacedAtItsColumns)
{
    const auto stream = EncodeWithCjpeg(MakePicture(20, 16, 3), "-sample 2x1");
    Picture expected;
    ASSERT_TRUE(DecodeWithCodec(stream, expected));
    Load(stream);
    // Columns -2 to 6 make 9 pixels or 27 bytes per row. The first 6 bytes lie left of the image
    // and image column 0 lands at byte 6, so the region keeps its geometry and is not shifted to
    // fit.
    CImageBuffer buffer({20, 16, -2, 0, 7, 8});
    m_image.ReadRegion(buffer);
    EXPECT_EQ(buffer.GetFormat().nRowBytes, 27);
    for (int32_t y = 0; y < 8; ++y) {
        const uint8_t* pRow = buffer.Row(y);
        EXPECT_TRUE(std::equal(pRow + 6, pRow + 27, expected.samples.begin() + y * 60)) << y;
        EXPECT_EQ(pRow[0], 0);
    }
}

// The stream stores RGB directly, so a YCbCr conversion on decoding would wreck the colours. The
// tolerance of 2 leaves room for rounding differences between the two decoders.
TEST_F(JpegImage, AdobeRgbPassesThrough)
{
    const Picture picture = MakePicture(24, 16, 3);
    const auto stream = EncodeWithLibjpeg(picture, 2 /* JCS_RGB */, 2, false);
    Load(stream);
    const Difference d = Compare(Picture{24, 16, 3, Rows(0, 16)}, DecodeWithLibjpeg(stream));
    EXPECT_LE(d.nMax, 2);
}

TEST(JpegImageDisk, ReadsThroughAUnifiedFileStream)
{
    CTempFolder folder;
    const auto stream = EncodeWithCjpeg(MakePicture(33, 17, 3), "-sample 2x2 -restart 1");
    // 100 filler bytes precede the stream, so offsets that ignore the base offset would hit 0x5A
    // instead of JPEG data.
    std::vector<uint8_t> padded(100 + stream.size(), 0x5A);
    std::copy(stream.begin(), stream.end(), padded.begin() + 100);
    WriteFileBytes(folder.File("page.bin"), padded);
    Picture expected;
    ASSERT_TRUE(DecodeWithCodec(stream, expected));
    CDiskFile file(folder.File("page.bin"));
    CJpegImageFile image(kDpi72, kDpi72);
    image.SetBaseOffset(100);
    image.ReadHeader(file);
    // ReadHeader leaves the file closed again, so the region reads below have to cope with a file
    // that is not open.
    EXPECT_FALSE(file.IsOpen());
    std::vector<uint8_t> all;
    for (int32_t nTop = 0; nTop < 17; nTop += 16) {
        CImageBuffer buffer({33, 17, 0, nTop, 33, nTop + 16});
        image.ReadRegion(buffer);
        // The second buffer spans rows 16 to 31, of which only row 16 exists; min(16, 17 - 16)
        // keeps that single row of 33 * 3 = 99 bytes.
        const int32_t nRows = std::min(16, 17 - nTop);
        all.insert(all.end(), buffer.Pixels(), buffer.Pixels() + nRows * 99);
    }
    EXPECT_EQ(all, expected.samples);
}

}  // namespace
}  // namespace kv::imaging

namespace kv::imaging {
namespace {

using namespace kv::jpeg::test;

// The stream with the frame's declared height and width replaced.
std::vector<uint8_t> WithFrameSize(std::vector<uint8_t> s, uint16_t wHeight, uint16_t wWidth)
{
    // From the 0xFF of the frame marker, the height is at 5 and the width at 7, high byte first.
    // The entropy data is untouched, so it no longer matches the declared size.
    const size_t n = FindMarker(s, 0xC0);
    s[n + 5] = static_cast<uint8_t>(wHeight >> 8);
    s[n + 6] = static_cast<uint8_t>(wHeight);
    s[n + 7] = static_cast<uint8_t>(wWidth >> 8);
    s[n + 8] = static_cast<uint8_t>(wWidth);
    return s;
}

TEST(JpegLimits, StreamsDeclaringMoreThanTheLimitAreRefusedAtTheHeader)
{
    // A 2 KB stream declaring 65341 x 65498, and one just over a limit set lower.
    auto stream = EncodeWithCjpeg(MakePicture(64, 64, 1), "-grayscale");
    stream.resize(std::min<size_t>(stream.size(), 2048));
    // A limit of 0 here means that the image keeps its built-in one. 65498 * 65341 is 4279704818,
    // beyond a signed 32-bit product, and 1001 * 1000 exceeds the lowered limit by just 1000
    // pixels.
    for (auto [wHeight, wWidth, nLimit] : {std::tuple<uint16_t, uint16_t, int64_t>{65498, 65341, 0},
                                           std::tuple<uint16_t, uint16_t, int64_t>{1001, 1000, 1'000'000}}) {
        std::vector<uint8_t> data = WithFrameSize(stream, wHeight, wWidth);
        CMemoryFile file;
        file.Attach(data.data(), data.size());
        CJpegImageFile image(kDpi72, kDpi72);
        if (nLimit != 0)
            image.SetMaxPixels(nLimit);
        try {
            image.ReadHeader(file);
            ADD_FAILURE() << wWidth << " x " << wHeight << " accepted";
        } catch (const CImageException& e) {
            EXPECT_EQ(e.Code(), kImageErrStructure);
        }
    }
}

// A stream whose entropy data ends early: the rows it still covers decode as before in both
// pipelines, the rest is what blocks of zero coefficients give (128 in every sample before
// colour conversion), without decoding block after block of supplied zeros.
TEST(JpegLimits, DataThatEndsEarlyFillsTheRemainingRows)
{
    struct Case {
        int32_t nComponents;
        const char* pszOptions;
        uint8_t nFill;
    };
    for (const Case& c : {Case{1, "-grayscale", 128}, Case{3, "-sample 2x2", 128}, Case{3, "-sample 1x1", 128}}) {
        const Picture source = MakePicture(48, 160, c.nComponents, 4);
        const auto whole = EncodeWithCjpeg(source, c.pszOptions);
        auto cut = whole;
        // Keeps the headers and the first third of the entropy data, so the tables and the frame
        // size stay intact.
        cut.resize(ScanDataOffset(whole) + (whole.size() - ScanDataOffset(whole)) / 3);
        Picture fast, reference, complete;
        // The last argument selects the pipeline. Both must agree byte for byte on the cut stream,
        // including the rows where the data stops.
        ASSERT_TRUE(DecodeWithCodec(cut, fast, false));
        ASSERT_TRUE(DecodeWithCodec(cut, reference, true));
        ASSERT_TRUE(DecodeWithCodec(whole, complete, false));
        EXPECT_EQ(fast.samples, reference.samples) << c.pszOptions;
        const size_t nRow = static_cast<size_t>(48 * c.nComponents);
        // The first band decodes as in the whole stream; the last rows are the fill.
        EXPECT_TRUE(std::equal(fast.samples.begin(), fast.samples.begin() + 8 * nRow, complete.samples.begin()))
            << c.pszOptions;
        // In the colour cases 128 in Y, Cb and Cr is neutral grey and converts to 128 in red,
        // green and blue, so one fill value serves for each case.
        EXPECT_TRUE(std::all_of(fast.samples.end() - 32 * nRow, fast.samples.end(), [&](uint8_t v) {
            return v == c.nFill;
        })) << c.pszOptions;
    }
    // A small stream declaring a large page: the page is filled, not decoded block by block.
    auto stream = WithFrameSize(EncodeWithCjpeg(MakePicture(64, 64, 1), "-grayscale"), 8000, 8000);
    Picture big;
    ASSERT_TRUE(DecodeWithCodec(stream, big, false));
    ASSERT_EQ(big.samples.size(), size_t{8000} * 8000);
    EXPECT_EQ(big.samples.back(), 128);
}

}  // namespace
}  // namespace kv::imaging
