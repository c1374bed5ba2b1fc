// JPEG-compressed TIFF pages written by libtiff's tiffcp and by ImageMagick, read through
// CTiffImageFile; libtiff (with its libjpeg) is the oracle.
#include "imaging/DiskFile.h"
#include "imaging/ImageBuffer.h"
#include "imaging/ImageException.h"
#include "imaging/MemoryFile.h"
#include "imaging/jpeg/JpegImageFile.h"
#include "imaging/tiff/TiffImageFile.h"
#include "support/tinytiff/TinyTiff.h"

#include "JpegTestSupport.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <utility>

namespace kv::imaging {
namespace {

using namespace kv::jpeg::test;

// libtiff's own decoding of the page as RGB (or grey) rows.
Picture DecodeWithLibtiff(const std::string& strPath)
{
    TIFF* pTiff = TIFFOpen(strPath.c_str(), "r");
    if (pTiff == nullptr)
        throw std::runtime_error("TIFFOpen failed");
    uint32_t nWidth = 0, nHeight = 0;
    uint16_t nPhotometric = 0, nSamples = 1;
    TIFFGetField(pTiff, TIFFTAG_IMAGEWIDTH, &nWidth);
    TIFFGetField(pTiff, TIFFTAG_IMAGELENGTH, &nHeight);
    TIFFGetField(pTiff, TIFFTAG_PHOTOMETRIC, &nPhotometric);
    TIFFGetFieldDefaulted(pTiff, TIFFTAG_SAMPLESPERPIXEL, &nSamples);
    // Without this libtiff would hand out YCbCr data instead of RGB. It has to come before
    // TIFFStripSize, because the colour mode changes how many bytes a decoded strip takes.
    if (nPhotometric == PHOTOMETRIC_YCBCR)
        TIFFSetField(pTiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    Picture p;
    p.nWidth = static_cast<int32_t>(nWidth);
    p.nHeight = static_cast<int32_t>(nHeight);
    p.nComponents = nSamples == 1 ? 1 : 3;
    p.samples.resize(static_cast<size_t>(nWidth) * nHeight * p.nComponents);
    const tmsize_t nStrip = TIFFStripSize(pTiff);
    std::vector<uint8_t> strip(static_cast<size_t>(nStrip));
    uint32_t nRowsPerStrip = nHeight;
    // A one-strip page may give a row count larger than the page, or none at all. That does no
    // harm below, since the only strip has index 0 and so offset 0.
    TIFFGetFieldDefaulted(pTiff, TIFFTAG_ROWSPERSTRIP, &nRowsPerStrip);
    const size_t nRowBytes = static_cast<size_t>(nWidth) * p.nComponents;
    for (uint32_t s = 0; s < TIFFNumberOfStrips(pTiff); ++s) {
        const tmsize_t nGot = TIFFReadEncodedStrip(pTiff, s, strip.data(), nStrip);
        if (nGot < 0)
            throw std::runtime_error("TIFFReadEncodedStrip failed");
        const size_t nOffset = static_cast<size_t>(s) * nRowsPerStrip * nRowBytes;
        // The last strip can be shorter than the others, so the copy is limited to what is left of
        // the picture. With 75 x 53 RGB and 16 rows per strip, strip 3 starts at 3 * 16 * 225 =
        // 10800 of 11925 bytes, which leaves 1125 bytes or 5 rows.
        const size_t nCopy = std::min(static_cast<size_t>(nGot), p.samples.size() - nOffset);
        std::copy_n(strip.begin(), nCopy, p.samples.begin() + static_cast<long>(nOffset));
    }
    TIFFClose(pTiff);
    return p;
}

// Reads the page in bands of nBand rows.
Picture DecodeWithLibrary(const std::string& strPath, int32_t nBand)
{
    // ReadRegion is not given the file again after ReadHeader, so the file has to stay open until
    // the last band is read. Being declared before the image, it is also destroyed after it.
    CDiskFile file(strPath);
    file.OpenExisting(OpenMode::Read);
    CTiffImageFile image(kDpi72, kDpi72);
    image.ReadHeader(file);
    ImageBounds bounds;
    ImageFormat format;
    image.GetBounds(bounds);
    image.GetFormat(format);
    Picture p{bounds.nRight, bounds.nBottom, format.nSamplesPerPixel, {}};
    for (int32_t nTop = 0; nTop < bounds.nBottom; nTop += nBand) {
        // The last band is cut at the page's bottom: 53 rows in bands of 8 end with the band from
        // 48 to 53.
        const int32_t nBottom = std::min(bounds.nBottom, nTop + nBand);
        // The values are the page's width and height, then the region's left, top, right and
        // bottom, with right and bottom exclusive.
        CImageBuffer buffer({bounds.nRight, bounds.nBottom, 0, nTop, bounds.nRight, nBottom});
        image.ReadRegion(buffer);
        // The bands are read from top to bottom and appended, so samples ends up as the whole page
        // without gaps. This counts on the buffer's rows lying one after the other, nRowBytes
        // apart.
        p.samples.insert(p.samples.end(), buffer.Pixels(),
                         buffer.Pixels() + static_cast<size_t>(format.nRowBytes) * (nBottom - nTop));
    }
    return p;
}

// Unlike a kv-decode tool case, the command gets a TIFF as its input, because the test converts
// the PNM beforehand. Both placeholders must occur in it, since the replacement does not check for
// a missing one.
struct TiffCase {
    const char* pszName;
    int32_t nComponents;
    const char* pszCommand;  // %IN% and %OUT% are replaced
    int nMaxDifference;
    double dMinPsnr;
};

// The strip heights vary how the 53 rows are divided: 16 gives strips of 16, 16, 16 and 5 rows, 24
// gives 24, 24 and 5, and 1000 puts the page into one strip. The jpeg:r case stores RGB without
// conversion to YCbCr, hence its much tighter limits.
const TiffCase kTiffCases[] = {
    {"TiffcpYcc420", 3, "tiffcp -c jpeg -r 16 %IN% %OUT%", 40, 38},
    {"TiffcpRgb", 3, "tiffcp -c jpeg:r -r 16 %IN% %OUT%", 2, 50},
    {"TiffcpGrey", 1, "tiffcp -c jpeg -r 24 %IN% %OUT%", 1, 55},
    {"TiffcpOneStrip", 3, "tiffcp -c jpeg -r 1000 %IN% %OUT%", 40, 38},
    {"ImageMagickRgb", 3, "convert %IN% -compress jpeg %OUT%", 2, 50},
    {"ImageMagickGrey", 1, "convert %IN% -compress jpeg %OUT%", 1, 55},
};

class TiffJpegPages : public ::testing::TestWithParam<TiffCase> { };

TEST_P(TiffJpegPages, DecodeCloseToLibtiff)
{
    const TiffCase& c = GetParam();
    CTempFolder folder;
    // Neither 75 nor 53 is a multiple of 8, so the right and bottom edges are made of partly used
    // blocks.
    const Picture source = MakePicture(75, 53, c.nComponents, 3);
    WritePnm(folder.File("in.pnm"), source);
    ASSERT_EQ(RunCommand("convert " + folder.File("in.pnm") + " -depth 8 " + folder.File("in.tif")), 0);
    std::string strCommand = c.pszCommand;
    // The lengths 4 and 5 are those of the placeholders %IN% and %OUT%.
    strCommand.replace(strCommand.find("%IN%"), 4, folder.File("in.tif"));
    strCommand.replace(strCommand.find("%OUT%"), 5, folder.File("out.tif"));
    ASSERT_EQ(RunCommand(strCommand), 0) << strCommand;
    const Picture oracle = DecodeWithLibtiff(folder.File("out.tif"));
    // The page is read in block-high bands, in one piece, and in bands of 5 that begin and end
    // inside blocks. The same limits hold for all three, and a failure names the band height.
    for (int32_t nBand : {8, 53, 5}) {
        const Picture ours = DecodeWithLibrary(folder.File("out.tif"), nBand);
        // The component counts have to agree before samples are compared, as the same index would
        // otherwise mean different pixels.
        ASSERT_EQ(ours.nComponents, oracle.nComponents);
        const Difference d = Compare(ours, oracle);
        EXPECT_LE(d.nMax, c.nMaxDifference) << nBand;
        EXPECT_GE(d.dPsnr, c.dMinPsnr) << nBand;
        if (nBand == 8)
            std::printf("[oracle] %-24s max %3d  PSNR %.1f dB\n", c.pszName, d.nMax, d.dPsnr);
    }
}

INSTANTIATE_TEST_SUITE_P(Writers, TiffJpegPages, ::testing::ValuesIn(kTiffCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.pszName); });

TEST(TiffJpegRegions, OutOfOrderRegionsAreStillRead)
{
    CTempFolder folder;
    WritePnm(folder.File("in.pnm"), MakePicture(40, 64, 3, 9));
    ASSERT_EQ(RunCommand("convert " + folder.File("in.pnm") + " -depth 8 " + folder.File("in.tif")), 0);
    ASSERT_EQ(RunCommand("tiffcp -c jpeg -r 32 " + folder.File("in.tif") + " " + folder.File("out.tif")), 0);
    const Picture whole = DecodeWithLibrary(folder.File("out.tif"), 64);
    CDiskFile file(folder.File("out.tif"));
    file.OpenExisting(OpenMode::Read);
    CTiffImageFile image(kDpi72, kDpi72);
    image.ReadHeader(file);
    // With 32 rows per strip these tops fall into strips 1, 0, 1, 0 and 1, so each read changes
    // the strip and the reader twice has to go back to an earlier one. The first read starts in
    // the middle of strip 1.
    for (int32_t nTop : {40, 0, 48, 8, 56}) {
        CImageBuffer buffer({40, 64, 5, nTop, 30, nTop + 8});
        image.ReadRegion(buffer);
        // Columns 5 to 30 are 25 pixels or 75 bytes per row. For nTop 40 the first row is compared
        // from byte (40 * 40 + 5) * 3 = 4815 of the whole page.
        for (int32_t r = 0; r < 8; ++r)
            ASSERT_TRUE(
                std::equal(buffer.Row(r), buffer.Row(r) + 75, whole.samples.begin() + ((nTop + r) * 40 + 5) * 3))
                << nTop;
    }
}

TEST(TiffJpegRegions, FullWidthRegionsAcrossStripsAndEdges)
{
    // Full-width rows are decoded straight into the caller's buffer: regions that cross a
    // strip boundary, start above the page or end below it.
    CTempFolder folder;
    WritePnm(folder.File("in.pnm"), MakePicture(40, 64, 3, 9));
    ASSERT_EQ(RunCommand("convert " + folder.File("in.pnm") + " -depth 8 " + folder.File("in.tif")), 0);
    ASSERT_EQ(RunCommand("tiffcp -c jpeg -r 16 " + folder.File("in.tif") + " " + folder.File("out.tif")), 0);
    const Picture whole = DecodeWithLibrary(folder.File("out.tif"), 64);
    CDiskFile file(folder.File("out.tif"));
    file.OpenExisting(OpenMode::Read);
    CTiffImageFile image(kDpi72, kDpi72);
    image.ReadHeader(file);
    // Strips start at rows 0, 16, 32 and 48. The second region crosses two of these boundaries,
    // the third crosses the one at 48 and ends 6 rows below the page, and the last covers all four
    // strips.
    for (const auto& [nTop, nBottom] : {std::pair{-3, 13}, std::pair{10, 40}, std::pair{40, 70}, std::pair{0, 64}}) {
        CImageBuffer buffer({40, 64, 0, nTop, 40, nBottom});
        image.ReadRegion(buffer);
        // Rows outside the page are not compared. For the region from -3 to 13 the loop checks
        // page rows 0 to 12, which are buffer rows 3 to 15.
        for (int32_t y = std::max(nTop, 0); y < std::min(nBottom, 64); ++y)
            ASSERT_TRUE(
                std::equal(buffer.Row(y - nTop), buffer.Row(y - nTop) + 120, whole.samples.begin() + y * 40 * 3))
                << nTop << " " << y;
    }
}

// A one-strip YCbCr page whose JPEG stream is written straight into the strip.
void WriteYccPage(const std::string& strPath, int32_t nWidth, int32_t nHeight, const std::vector<uint8_t>& stream)
{
    TIFF* pTiff = TIFFOpen(strPath.c_str(), "w");
    ASSERT_NE(pTiff, nullptr);
    TIFFSetField(pTiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(nWidth));
    TIFFSetField(pTiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(nHeight));
    TIFFSetField(pTiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(pTiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(pTiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(pTiff, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
    TIFFSetField(pTiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
    TIFFSetField(pTiff, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(nHeight));
    // The raw write goes past libtiff's JPEG encoder, so the stream reaches the file with its own
    // markers, including any inserted segment. The cast is needed because the parameter is not
    // const.
    ASSERT_EQ(TIFFWriteRawStrip(pTiff, 0, const_cast<uint8_t*>(stream.data()), static_cast<tmsize_t>(stream.size())),
              static_cast<tmsize_t>(stream.size()));
    TIFFClose(pTiff);
}

TEST(TiffJpegColour, YccPageConvertsWhateverAnAdobeSegmentSays)
{
    // YCbCr samples in a stream without a JFIF header, and an Adobe segment claiming no
    // transform: the page's photometric interpretation decides.
    CTempFolder folder;
    const auto stream = EncodeWithLibjpeg(MakePicture(48, 32, 3, 5), 2 /* JCS_RGB */, 3 /* JCS_YCbCr */, false);
    const std::vector<uint8_t> adobe = {0xFF, 0xEE, 0x00, 0x0E, 'A',  'd',  'o',  'b',
                                        'e',  0x00, 0x64, 0x00, 0x00, 0x00, 0x00, 0x00};
    WriteYccPage(folder.File("plain.tif"), 48, 32, stream);
    // Offset 2 is directly behind the two SOI bytes, so the segment is the first one in the
    // header. The two pages otherwise hold the same stream.
    WriteYccPage(folder.File("adobe.tif"), 48, 32, Inserted(stream, 2, adobe));
    const Picture plain = DecodeWithLibrary(folder.File("plain.tif"), 16);
    const Picture marked = DecodeWithLibrary(folder.File("adobe.tif"), 16);
    // The samples have to be identical, not just close, since the entropy-coded data is the same
    // in both pages. The tolerance below then ties the shared result to libtiff's colours.
    EXPECT_EQ(marked.samples, plain.samples);
    const Difference d = Compare(marked, DecodeWithLibtiff(folder.File("adobe.tif")));
    EXPECT_LE(d.nMax, 40);
    EXPECT_GE(d.dPsnr, 38);
}

// A page of 16-row YCbCr strips: abbreviated strips that rely on the page's JPEGTables, and
// strips that carry tables of their own (another quality).  The page's reader keeps one JPEG
// object for all strips; every strip must decode exactly as a new object decodes it alone.
TEST(TiffJpegStrips, StripsWithAndWithoutTheirOwnTablesDecodeAsAlone)
{
    constexpr int32_t kWidth = 40, kStrip = 16, kStrips = 5;
    const Picture picture = MakePicture(kWidth, kStrip * kStrips, 3, 11);
    std::vector<std::vector<uint8_t>> strips;
    std::vector<uint8_t> pageTables;
    // The order matters: strip 2 follows a strip with its own tables and must go back to the
    // page's tables, while strip 3 follows another abbreviated strip.
    const bool ownTables[kStrips] = {false, true, false, false, true};
    for (int i = 0; i < kStrips; ++i) {
        Picture part{kWidth, kStrip, 3, {}};
        part.samples.assign(picture.samples.begin() + i * kStrip * kWidth * 3,
                            picture.samples.begin() + (i + 1) * kStrip * kWidth * 3);
        // The two qualities give different quantisation tables, so a table left over from the
        // strip before would change the samples. With 2x2 sampling a 16-row strip is exactly one
        // row of MCUs.
        const auto stream = EncodeWithCjpeg(part, ownTables[i] ? "-quality 40 -sample 2x2" : "-quality 90 -sample 2x2");
        // The page's tables come from the first abbreviated strip, before its table segments are
        // removed. They fit the later abbreviated strips because those are encoded with the same
        // options.
        if (pageTables.empty() && !ownTables[i])
            pageTables = TablesOnly(stream);
        // 0xDB and 0xC4 are the DQT and DHT markers. A strip without these segments cannot be
        // decoded on its own.
        strips.push_back(ownTables[i] ? stream : WithoutSegments(WithoutSegments(stream, 0xDB), 0xC4));
    }
    kv::test::CTinyTiff tiff;
    tiff.Page()
        .Long(256, {kWidth})
        .Long(257, {kStrip * kStrips})
        .Short(258, {8, 8, 8})
        .Short(259, {7})
        .Short(262, {6})
        .Short(277, {3})
        .Long(278, {kStrip})
        .Bytes(347, 7, pageTables)
        .Strips(strips);
    std::vector<uint8_t> file = tiff.Build();

    CMemoryFile memory;
    memory.Attach(file.data(), file.size());
    CTiffImageFile image(kDpi72, kDpi72);
    image.ReadHeader(memory);
    for (int i = 0; i < kStrips; ++i) {
        CImageBuffer buffer({kWidth, kStrip * kStrips, 0, i * kStrip, kWidth, (i + 1) * kStrip});
        image.ReadRegion(buffer);
        std::vector<uint8_t> stripBytes = strips[static_cast<size_t>(i)];
        CMemoryFile stripFile;
        stripFile.Attach(stripBytes.data(), stripBytes.size());
        CJpegImageFile alone(kDpi72, kDpi72);
        // The lone decoder gets what the page would otherwise supply, the shared tables and the
        // YCbCr interpretation, and gets both before ReadHeader. Strips with tables of their own
        // are given the shared ones too, just as within the page.
        alone.SetSharedTables(pageTables);
        alone.SetYccData(true);
        alone.ReadHeader(stripFile);
        CImageBuffer expected({kWidth, kStrip, 0, 0, kWidth, kStrip});
        alone.ReadRegion(expected);
        // Both sides come from the same codec, so all 40 * 16 * 3 = 1920 bytes must match exactly.
        ASSERT_TRUE(std::equal(buffer.Pixels(), buffer.Pixels() + kWidth * kStrip * 3, expected.Pixels()))
            << "strip " << i;
    }
}

}  // namespace
}  // namespace kv::imaging
