// Cross-checks of LZW, PackBits and Deflate pages against libtiff: files converted by tiffcp
// and by ImageMagick decode to exactly the pixels libtiff decodes, in any band height, also
// in documents whose pages mix compressions.
#include "LibtiffOracle.h"

#include <string>
#include <vector>

using namespace kv::test::oracle;

namespace {

// Adds ImageMagick to the shared libtiff fixture, so files from a second writer can be checked.
class LibtiffCodecOracleTest : public CLibtiffOracleFixture {
protected:
    // Converts an uncompressed file with ImageMagick; false when convert is not there.
    static bool Convert(const std::string& strArgs, const std::string& strIn, const std::string& strOut)
    {
        const std::string strCommand =
            "convert '" + PathOf(strIn) + "' " + strArgs + " '" + PathOf(strOut) + "' 2>/dev/null";
        // A nonzero status gives false whatever the cause; the error text has been discarded.
        return std::system(strCommand.c_str()) == 0;
    }
};

// Every compression with and without prediction, several strip heights, both byte orders,
// both fill orders.
const std::vector<std::string> kByteVariants = {
    "-c lzw", "-c lzw:2", "-c lzw:2 -r 1 -B", "-c lzw -r 5 -f lsb2msb", "-c packbits", "-c packbits -r 3 -B",
    "-c zip", "-c zip:2", "-c zip:2 -r 7 -L", "-c zip -r 2 -f lsb2msb"};
// libtiff refuses horizontal differencing of 1-bit samples.
const std::vector<std::string> kBilevelVariants = {"-c lzw",         "-c lzw -r 9 -B",   "-c lzw -f lsb2msb -r 40",
                                                   "-c packbits",    "-c packbits -r 1", "-c zip",
                                                   "-c zip -r 16 -B"};

}  // namespace

TEST_F(LibtiffCodecOracleTest, GrayRgbRgbaAndPalettePages)
{
    CheckVariants(RandomBytes(37, 21, 1, 1, 31), "gray", kByteVariants);
    CheckVariants(RandomBytes(40, 23, 1, 0, 32), "gray_white", kByteVariants);
    CheckVariants(RandomBytes(41, 19, 3, 2, 33), "rgb", kByteVariants);
    SourceImage rgba = RandomBytes(23, 17, 4, 2, 34);
    // Marks the fourth sample as alpha before the source is checked.
    rgba.bAlpha = true;
    CheckVariants(rgba, "rgba", kByteVariants);
    CheckVariants(RandomBytes(29, 13, 1, 3, 35), "palette", kByteVariants, true);
}

TEST_F(LibtiffCodecOracleTest, BilevelPagesOfOddWidths)
{
    for (const int32_t nWidth : {1, 17, 333, 1728}) {
        // The width also serves as the seed and picks the photometric: odd widths use 1 and 1728
        // uses 0, so both senses are covered.
        CheckVariants(RandomBilevel(nWidth, 45, nWidth % 2, static_cast<uint32_t>(nWidth)),
                      "bw" + std::to_string(nWidth), kBilevelVariants);
    }
}

TEST_F(LibtiffCodecOracleTest, SmoothPagesCompressWellAndStillMatch)
{
    // Long strings exercise the LZW table up to its 12-bit codes and its Clear codes.
    SourceImage smooth = RandomBytes(640, 200, 3, 2, 36);
    for (size_t i = 0; i < smooth.rows.size(); ++i) {
        // Replaces the random bytes with slow ramps. i / 3 % 640 is the column, i % 3 the sample
        // and i / 1920 the row, as a row is 640 * 3 bytes. The sum is at most 127 + 80 + 22 = 229,
        // so it never wraps. For i = 1921, row 1, column 0, sample 1, it is 0 + 40 + 0 = 40.
        smooth.rows[i] = static_cast<uint8_t>((i / 3 % 640) / 5 + (i % 3) * 40 + (i / 1920) / 9);
    }
    CheckVariants(smooth, "smooth", {"-c lzw", "-c lzw:2 -r 64", "-c zip:2", "-c packbits -r 10"});
}

TEST_F(LibtiffCodecOracleTest, ImageMagickLzwAndZipPages)
{
    WriteWithLibtiff(RandomBytes(53, 31, 3, 2, 37), PathOf("im_rgb.tif"));
    WriteWithLibtiff(RandomBytes(53, 31, 1, 1, 38), PathOf("im_gray.tif"));
    WriteWithLibtiff(RandomBilevel(333, 31, 0, 39), PathOf("im_bw.tif"));
    WriteWithLibtiff(RandomBytes(53, 31, 1, 3, 40), PathOf("im_pal.tif"), true);
    for (const std::string strName : {"im_rgb", "im_gray", "im_bw", "im_pal"}) {
        for (const std::string strCompress : {"LZW", "Zip"}) {
            const std::string strOut = strName + "_" + strCompress + ".tif";
            // The first conversion that fails skips the rest of the test; comparisons already made
            // still count.
            if (!Convert("-compress " + strCompress, strName + ".tif", strOut)) {
                GTEST_SKIP() << "ImageMagick's convert is not available";
            }
            TIFF* pTiff = TIFFOpen(PathOf(strOut).c_str(), "r");
            ASSERT_NE(pTiff, nullptr);
            // The converter may store the pixels with another photometric or sample count than the
            // source had, so both are read from its output before the expected rows are built.
            uint16_t nPhotometric = 0;
            uint16_t nSamples = 1;
            TIFFGetField(pTiff, TIFFTAG_PHOTOMETRIC, &nPhotometric);
            // The Defaulted call gives the TIFF default of 1 when the tag is absent.
            TIFFGetFieldDefaulted(pTiff, TIFFTAG_SAMPLESPERPIXEL, &nSamples);
            TIFFClose(pTiff);
            const std::vector<uint8_t> expected =
                Canonical(LibtiffRows(PathOf(strOut), 0), nPhotometric, nSamples, false);
            // A height of 3 cuts across strips differently from 8, and the last argument differs
            // between the two as well.
            for (int32_t nBand : {8, 3}) {
                EXPECT_EQ(OurRows(PathOf(strOut), 0, nBand, nBand == 8), expected) << strOut << " bands of " << nBand;
            }
        }
    }
}

TEST_F(LibtiffCodecOracleTest, DocumentsMixingCompressions)
{
    WriteWithLibtiff(RandomBilevel(200, 30, 0, 41), PathOf("m1.tif"));
    WriteWithLibtiff(RandomBytes(20, 10, 3, 2, 42), PathOf("m2.tif"));
    WriteWithLibtiff(RandomBytes(30, 12, 1, 1, 43), PathOf("m3.tif"));
    WriteWithLibtiff(RandomBytes(17, 9, 1, 3, 44), PathOf("m4.tif"), true);
    WriteWithLibtiff(RandomBilevel(64, 12, 1, 45), PathOf("m5.tif"));
    for (const std::string strOrder : {"-B", "-L"}) {
        // Each page gets its own compression first, and each keeps the byte order of the final
        // document. Fax coding suits only 1-bit samples, so it goes to m1.
        Tiffcp("-c g3:1d:fill " + strOrder, "m1.tif", "m1c.tif");
        Tiffcp("-c lzw:2 " + strOrder, "m2.tif", "m2c.tif");
        Tiffcp("-c zip " + strOrder, "m3.tif", "m3c.tif");
        Tiffcp("-c packbits " + strOrder, "m4.tif", "m4c.tif");
        Tiffcp("-c none " + strOrder, "m5.tif", "m5c.tif");
        // Without -c, tiffcp keeps every page's own compression.
        const std::string strCommand = "tiffcp " + strOrder + " '" + PathOf("m1c.tif") + "' '" + PathOf("m2c.tif") +
            "' '" + PathOf("m3c.tif") + "' '" + PathOf("m4c.tif") + "' '" + PathOf("m5c.tif") + "' '" +
            PathOf("mixed.tif") + "'";
        ASSERT_EQ(std::system(strCommand.c_str()), 0);
        // Both tables follow the order in which tiffcp appends the pages, m1 to m5, so changing a
        // source or the order means changing them too. Page 3, for example, is the palette page
        // from m4, with photometric 3 and one sample.
        const int32_t photometric[] = {0, 2, 1, 3, 1};
        const int32_t samples[] = {1, 3, 1, 1, 1};
        for (int nPage = 0; nPage < 5; ++nPage) {
            const std::vector<uint8_t> expected =
                Canonical(LibtiffRows(PathOf("mixed.tif"), nPage), photometric[nPage], samples[nPage], false);
            // Pages are numbered from 0, and the file is opened afresh by path for each one, so a
            // page must decode correctly without the earlier ones being read first.
            EXPECT_EQ(OurRows(PathOf("mixed.tif"), nPage, 8, true), expected) << strOrder << " page " << nPage;
        }
    }
}
