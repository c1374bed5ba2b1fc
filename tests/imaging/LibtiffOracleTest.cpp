// Cross-checks against libtiff: files written by libtiff and converted by its own tools
// (tiffcp) must decode to exactly the pixels libtiff decodes, and kv-decode must write them.
#include "imaging/ImageException.h"
#include "support/tinytiff/TinyTiff.h"

#include "LibtiffOracle.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <fstream>
#include <string>

using namespace kv::imaging;
using namespace kv::test::oracle;

namespace {

class LibtiffOracleTest : public CLibtiffOracleFixture { };

}  // namespace

TEST_F(LibtiffOracleTest, BilevelUncompressedAndGroup3)
{
    // -r sets the rows per strip: 7 cuts 150 rows into 21 full strips and one of 3. -B and -L
    // choose the byte order, -f the bit order within bytes, and fill aligns the end-of-line codes
    // to bytes.
    const std::vector<std::string> variants = {"-c none",
                                               "-c none -r 7 -B",
                                               "-c none -r 1 -L",
                                               "-c g3",
                                               "-c g3:1d -r 16",
                                               "-c g3:1d:fill -r 64",
                                               "-c g3:1d:fill -B -r 3",
                                               "-c g3:1d -f lsb2msb -r 50",
                                               "-c g3:1d:fill -f lsb2msb",
                                               "-c none -f lsb2msb -r 5"};
    CheckVariants(RandomBilevel(1728, 150, 0, 1), "fax_white", variants);
    // 2600 pixels leave room for a run above 2560, the longest that one make-up code can express.
    CheckVariants(RandomBilevel(2600, 70, 1, 2), "a4_black", variants);
    // 13 pixels leave three padding bits in the second byte of each row, and most strip sizes
    // above exceed the 9 rows.
    CheckVariants(RandomBilevel(13, 9, 0, 3), "tiny", variants);
}

TEST_F(LibtiffOracleTest, GrayRgbRgbaAndPalette)
{
    const std::vector<std::string> variants = {"-c none", "-c none -r 3 -B", "-c none -r 1 -L",
                                               "-c none -f lsb2msb -r 4"};
    CheckVariants(RandomBytes(37, 21, 1, 1, 4), "gray", variants);
    // Photometric 0 with 8-bit samples makes Canonical invert whole gray values.
    CheckVariants(RandomBytes(37, 21, 1, 0, 5), "gray_white", variants);
    CheckVariants(RandomBytes(41, 19, 3, 2, 6), "rgb", variants);
    SourceImage rgba = RandomBytes(23, 17, 4, 2, 7);
    // Must be set before the write: it makes the writer tag the fourth sample as alpha and
    // Canonical drop it.
    rgba.bAlpha = true;
    CheckVariants(rgba, "rgba", variants);
    // The rows compared here are colour indices, not colours. The call also leaves palette_0.tif,
    // the "-c none" variant, for the colour checks below.
    CheckVariants(RandomBytes(29, 13, 1, 3, 8), "palette", variants, true);

    // The colour map comes through with the high byte of each 16-bit value.
    CDiskFile file(PathOf("palette_0.tif"));
    CTiffImageFile image;
    image.ReadHeader(file);
    ImageFormat format;
    image.GetFormat(format);
    ASSERT_NE(format.pColorTable, nullptr);
    ASSERT_EQ(format.pColorTable->Count(), 256);
    // Entry 5 is 0x9AAB in the file's red table, so 0x9A is expected.
    EXPECT_EQ(format.pColorTable->Entry(5).nRed, static_cast<uint8_t>(((5 * 7919) & 0xFFFF) >> 8));
    // Blue starts at 512: 517 * 7919 keeps 0x78AB in its low 16 bits, so 0x78 is expected.
    EXPECT_EQ(format.pColorTable->Entry(5).nBlue, static_cast<uint8_t>((((512 + 5) * 7919) & 0xFFFF) >> 8));
    Resolution res;
    image.GetResolution(res);
    // Resolutions are fixed-point numbers with 16 fraction bits, so 204 dpi is 204 * 65536.
    EXPECT_EQ(res.nX, 204 * 65536);
    EXPECT_EQ(res.nY, 98 * 65536);
}

TEST_F(LibtiffOracleTest, RegionsMatchTheOracleAtAnyOrigin)
{
    const SourceImage source = RandomBilevel(300, 40, 0, 9);
    WriteWithLibtiff(source, PathOf("regions.tif"));
    Tiffcp("-c g3:1d -r 9", "regions.tif", "regions_g3.tif");
    // Group 3 loses nothing, so the rows of the converted file serve as the expected pixels for
    // both files.
    const std::vector<uint8_t> expected = Canonical(LibtiffRows(PathOf("regions_g3.tif"), 0), 0, 1, false);
    for (std::string strName : {"regions.tif", "regions_g3.tif"}) {
        CDiskFile file(PathOf(strName));
        file.OpenExisting(OpenMode::Read);
        CTiffImageFile image;
        image.ReadHeader(file);
        // Right and bottom are exclusive, and a box may reach outside the page.
        struct Box {
            int32_t nLeft, nTop, nRight, nBottom;
        };
        // In turn: the whole page; a left edge inside a byte; an origin above and left of the
        // page; a box with only pixel (299, 39) on the page; exactly one byte of one row; and a
        // box across the left edge with three pixels on the page.
        for (const Box& box : {Box{0, 0, 300, 40}, Box{13, 5, 250, 22}, Box{-11, -3, 120, 9}, Box{299, 39, 305, 45},
                               Box{8, 30, 16, 31}, Box{-5, 17, 3, 18}}) {
            CImageBuffer buffer(ImageRegion{300, 40, box.nLeft, box.nTop, box.nRight, box.nBottom});
            image.ReadRegion(buffer);
            const int32_t nStride = buffer.GetFormat().nRowBytes;
            // Only pixels both in the box and on the page are compared; the buffer's content
            // outside the page is not looked at.
            for (int32_t y = std::max(box.nTop, 0); y < std::min(box.nBottom, 40); ++y) {
                for (int32_t x = std::max(box.nLeft, 0); x < std::min(box.nRight, 300); ++x) {
                    // 38 is the row size of 300 pixels, (300 + 7) / 8. Pixel 13 is read from byte
                    // 1 after a shift of 7 - 5 = 2.
                    const int nWant = (expected[38 * y + x / 8] >> (7 - x % 8)) & 1;
                    // The buffer's first column is the box's left edge, so with a left of -5 page
                    // pixel 0 is buffer pixel 5. Bits are therefore shifted against the page's
                    // bytes.
                    const int32_t bx = x - box.nLeft;
                    const int nGot = (buffer.Pixels()[nStride * (y - box.nTop) + bx / 8] >> (7 - bx % 8)) & 1;
                    ASSERT_EQ(nGot, nWant)
                        << strName << " x " << x << " y " << y << " box " << box.nLeft << "," << box.nTop;
                }
            }
        }
    }
}

TEST_F(LibtiffOracleTest, MultiPageFilesInBothByteOrders)
{
    // The three pages differ in size, so landing on the wrong page can't go unnoticed.
    WriteWithLibtiff(RandomBilevel(200, 30, 0, 10), PathOf("p1.tif"));
    WriteWithLibtiff(RandomBytes(20, 10, 3, 2, 11), PathOf("p2.tif"));
    WriteWithLibtiff(RandomBilevel(64, 12, 1, 12), PathOf("p3.tif"));
    for (std::string strOrder : {"-B", "-L"}) {
        // Two steps are needed because Group 3 holds bilevel pages only: the first joins p1 and
        // p3, and the second appends the RGB page p2. The && keeps the second from running on a
        // file the first failed to write.
        const std::string strCommand = "tiffcp -c g3:1d:fill " + strOrder + " '" + PathOf("p1.tif") + "' '" +
            PathOf("p3.tif") + "' '" + PathOf("g3pages.tif") + "' 2>/dev/null && tiffcp -c none " + strOrder + " '" +
            PathOf("g3pages.tif") + "' '" + PathOf("p2.tif") + "' '" + PathOf("multi.tif") + "'";
        ASSERT_EQ(std::system(strCommand.c_str()), 0);
        // multi.tif has every page uncompressed; mixed.tif keeps the fax pages in Group 3.
        const std::string strMixed = "tiffcp " + strOrder + " '" + PathOf("g3pages.tif") + "' '" + PathOf("p2.tif") +
            "' '" + PathOf("mixed.tif") + "'";
        ASSERT_EQ(std::system(strMixed.c_str()), 0);
        for (std::string strFile : {"multi.tif", "mixed.tif"}) {
            // Pages: p1 (WhiteIsZero), p3 (BlackIsZero), p2 (RGB).
            const int32_t photometric[] = {0, 1, 2};
            // Page 0 needs no step along the page chain and page 2 needs two, in each byte order.
            for (int nPage = 0; nPage < 3; ++nPage) {
                const std::vector<uint8_t> expected =
                    Canonical(LibtiffRows(PathOf(strFile), nPage), photometric[nPage], nPage == 2 ? 3 : 1, false);
                EXPECT_EQ(OurRows(PathOf(strFile), nPage, 8, true), expected) << strFile << " page " << nPage;
            }
        }
    }
}

TEST_F(LibtiffOracleTest, KvDecodeWritesPnmOfLibtiffsPixels)
{
    const SourceImage source = RandomBilevel(100, 33, 0, 13);
    WriteWithLibtiff(source, PathOf("tool.tif"));
    Tiffcp("-c g3:1d -r 10", "tool.tif", "tool_g3.tif");
    const std::string strTool = KV_DECODE_PATH;
    const std::string strOut = PathOf("tool.pbm");
    // Bands of 7 rows over strips of 10 make bands cross strip borders, and the last band has only
    // 33 - 28 = 5 rows.
    ASSERT_EQ(
        std::system(("'" + strTool + "' '" + PathOf("tool_g3.tif") + "' --band-rows 7 -o '" + strOut + "'").c_str()),
        0);
    std::ifstream in(strOut, std::ios::binary);
    const std::string strPnm{std::istreambuf_iterator<char>(in), {}};
    // The pixel data starts right after the newline that ends the size, so the header's length is
    // also the offset of the body.
    const std::string strHeader = "P4\n100 33\n";
    ASSERT_EQ(strPnm.substr(0, strHeader.size()), strHeader);
    // PBM's 1 is black, which is the file's own WhiteIsZero sense.
    const std::vector<uint8_t> raw = LibtiffRows(PathOf("tool_g3.tif"), 0);
    std::vector<uint8_t> body(strPnm.begin() + static_cast<std::ptrdiff_t>(strHeader.size()), strPnm.end());
    for (size_t i = 0; i < raw.size(); ++i) {
        // 100 pixels fill 12 bytes and 4 bits of a 13-byte row. In each row's last byte only the
        // upper four bits are pixels, so the padding is masked out.
        const uint8_t nMask = (i % 13 == 12) ? 0xF0 : 0xFF;
        ASSERT_EQ(body[i] & nMask, raw[i] & nMask) << i;
    }

    const std::string strInfo = PathOf("info.txt");
    ASSERT_EQ(std::system(("'" + strTool + "' --info '" + PathOf("tool_g3.tif") + "' > '" + strInfo + "'").c_str()), 0);
    std::ifstream info(strInfo);
    std::string strLine;
    std::getline(info, strLine);
    EXPECT_EQ(strLine, "page 0: 100x33 Bilevel compression 3 (CCITT Group 3) resolution 204.00x98.00 dpi");

    // The same page in LZW decodes to the same PBM, and --info names its compression.
    Tiffcp("-c lzw", "tool.tif", "tool_lzw.tif");
    const std::string strLzwOut = PathOf("tool_lzw.pbm");
    // No --band-rows here, so the equality below also shows that the output doesn't depend on the
    // band size given earlier. It covers the header and the padding bits as well.
    ASSERT_EQ(std::system(("'" + strTool + "' '" + PathOf("tool_lzw.tif") + "' -o '" + strLzwOut + "'").c_str()), 0);
    std::ifstream lzwIn(strLzwOut, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(lzwIn), {}), strPnm);
    ASSERT_EQ(std::system(("'" + strTool + "' --info '" + PathOf("tool_lzw.tif") + "' > '" + strInfo + "'").c_str()),
              0);
    std::ifstream lzwInfo(strInfo);
    std::getline(lzwInfo, strLine);
    EXPECT_EQ(strLine, "page 0: 100x33 Bilevel compression 5 (LZW) resolution 204.00x98.00 dpi");

    // Refusals exit non-zero with the library's code on standard error.
    WriteWithLibtiff(RandomBytes(9, 4, 3, 2, 14), PathOf("tool_rgb.tif"));
    // Stores each colour in a plane of its own instead of interleaved samples.
    Tiffcp("-p separate", "tool_rgb.tif", "tool_planar.tif");
    // Floating-point prediction (Predictor 3), which libtiff's tools write only for float samples.
    kv::test::CTinyTiff predicted;
    // A 4 x 1 page of 8-bit gray in LZW (tag 259 is 5), with tag 317, the predictor, set to 3.
    predicted.Page()
        .Long(256, {4})
        .Long(257, {1})
        .Short(258, {8})
        .Short(259, {5})
        .Short(262, {1})
        .Short(317, {3})
        .Strips({{0x80, 0x00, 0x00, 0x00}});
    const std::vector<uint8_t> predictedBytes = predicted.Build();
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the tool opens it.
    std::ofstream(PathOf("tool_predictor3.tif"), std::ios::binary)
        .write(reinterpret_cast<const char*>(predictedBytes.data()),
               static_cast<std::streamsize>(predictedBytes.size()));
    const std::pair<const char*, const char*> refusals[] = {{"tool_predictor3.tif", "error -3507"},
                                                            {"tool_planar.tif", "error -3506"}};
    for (const auto& [szFile, szError] : refusals) {
        const std::string strErr = PathOf("err.txt");
        EXPECT_NE(
            std::system(("'" + strTool + "' '" + PathOf(szFile) + "' -o '" + strOut + "' 2> '" + strErr + "'").c_str()),
            0);
        std::ifstream err(strErr);
        std::getline(err, strLine);
        // rfind with position 0 can match only at the start, so the line has to begin with the
        // code; whatever text follows is free.
        EXPECT_EQ(strLine.rfind(szError, 0), 0u) << szFile << ": " << strLine;
    }
}

TEST_F(LibtiffOracleTest, KvDecodeWritesGrayRgbAndExpandedPalette)
{
    const std::string strTool = KV_DECODE_PATH;
    // Answers the whole output file, or "failed" when the tool exits non-zero. No PNM starts with
    // that word, so the two can't be confused.
    auto decode = [&](const std::string& strIn, const std::string& strArgs) {
        const std::string strOut = PathOf(strIn + ".pnm");
        const std::string strCommand =
            "'" + strTool + "' '" + PathOf(strIn) + "' " + strArgs + " -o '" + strOut + "' 2>/dev/null";
        if (std::system(strCommand.c_str()) != 0) {
            // Spelled as std::string because both returns of the lambda must have the same type.
            return std::string("failed");
        }
        std::ifstream in(strOut, std::ios::binary);
        return std::string{std::istreambuf_iterator<char>(in), {}};
    };
    const SourceImage gray = RandomBytes(7, 5, 1, 1, 21);
    WriteWithLibtiff(gray, PathOf("kv_gray.tif"));
    // The gray page is BlackIsZero like PGM, so its bytes appear unchanged after the header.
    EXPECT_EQ(decode("kv_gray.tif", ""), "P5\n7 5\n255\n" + std::string(gray.rows.begin(), gray.rows.end()));

    const SourceImage rgb = RandomBytes(6, 4, 3, 2, 22);
    WriteWithLibtiff(rgb, PathOf("kv_rgb.tif"));
    // Four rows in bands of three leave a last band of one row.
    EXPECT_EQ(decode("kv_rgb.tif", "--band-rows 3"), "P6\n6 4\n255\n" + std::string(rgb.rows.begin(), rgb.rows.end()));

    const SourceImage palette = RandomBytes(5, 3, 1, 3, 23);
    WriteWithLibtiff(palette, PathOf("kv_palette.tif"), true);
    std::string strExpected = "P6\n5 3\n255\n";
    for (uint8_t n : palette.rows) {
        for (size_t c = 0; c < 3; ++c) {
            // Looks index n up in the red, green and blue tables that WriteWithLibtiff filled,
            // keeping the high bytes: index 5 becomes 0x9A, 0x89, 0x78.
            strExpected += static_cast<char>(((c * 256 + n) * 7919 & 0xFFFF) >> 8);
        }
    }
    EXPECT_EQ(decode("kv_palette.tif", ""), strExpected);

    // A page that does not exist, and a missing file, fail.
    EXPECT_EQ(decode("kv_gray.tif", "--page 1"), "failed");
    EXPECT_EQ(decode("missing.tif", ""), "failed");
    // The same file decoded well above, so only the band size of zero can make this call fail.
    EXPECT_EQ(decode("kv_gray.tif", "--band-rows 0"), "failed");
}
