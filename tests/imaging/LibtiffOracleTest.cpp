// Cross-checks against libtiff: files written by libtiff and converted by its own tools
// (tiffcp) must decode to exactly the pixels libtiff decodes, and kv-decode must write them.
#include <gtest/gtest.h>

#include <tiffio.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "DiskFile.h"
#include "ImageException.h"
#include "TestHelpers.h"
#include "fax/FaxLookup.h"
#include "tiff/TiffImageFile.h"

using namespace kv::imaging;
namespace fs = std::filesystem;

namespace {

struct SourceImage {
    int32_t nWidth = 0;
    int32_t nHeight = 0;
    int32_t nSamples = 1;
    int32_t nBits = 1;
    int32_t nPhotometric = 1;
    bool bAlpha = false;
    std::vector<uint8_t> rows;  // packed file rows
    size_t RowBytes() const { return (static_cast<size_t>(nWidth) * nSamples * nBits + 7) / 8; }
};

// Bilevel rows made of runs of every length class: short, make-up and extended make-up.
SourceImage RandomBilevel(int32_t nWidth, int32_t nHeight, int32_t nPhotometric, uint32_t nSeed)
{
    SourceImage image{nWidth, nHeight, 1, 1, nPhotometric};
    image.rows.assign(image.RowBytes() * nHeight, 0);
    std::mt19937 random(nSeed);
    for (int32_t y = 0; y < nHeight; ++y) {
        uint8_t* pRow = image.rows.data() + image.RowBytes() * y;
        int32_t x = 0;
        bool bSet = random() % 2 == 0;
        while (x < nWidth) {
            const uint32_t nKind = random() % 10;
            const int32_t nRun = nKind < 6 ? 1 + random() % 20 : nKind < 9 ? 1 + random() % 300 : 1 + random() % 2700;
            for (int32_t i = x; i < std::min(nWidth, x + nRun); ++i) {
                if (bSet) {
                    pRow[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
                }
            }
            x += nRun;
            bSet = !bSet;
        }
    }
    return image;
}

SourceImage RandomBytes(int32_t nWidth, int32_t nHeight, int32_t nSamples, int32_t nPhotometric, uint32_t nSeed)
{
    SourceImage image{nWidth, nHeight, nSamples, 8, nPhotometric};
    image.rows.resize(image.RowBytes() * nHeight);
    std::mt19937 random(nSeed);
    for (uint8_t& n : image.rows) {
        n = static_cast<uint8_t>(random());
    }
    return image;
}

// Writes the image uncompressed through libtiff, one strip.
void WriteWithLibtiff(const SourceImage& image, const std::string& strPath, bool bPalette = false)
{
    TIFF* pTiff = TIFFOpen(strPath.c_str(), "w");
    ASSERT_NE(pTiff, nullptr);
    TIFFSetField(pTiff, TIFFTAG_IMAGEWIDTH, image.nWidth);
    TIFFSetField(pTiff, TIFFTAG_IMAGELENGTH, image.nHeight);
    TIFFSetField(pTiff, TIFFTAG_BITSPERSAMPLE, image.nBits);
    TIFFSetField(pTiff, TIFFTAG_SAMPLESPERPIXEL, image.nSamples);
    TIFFSetField(pTiff, TIFFTAG_PHOTOMETRIC, image.nPhotometric);
    TIFFSetField(pTiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(pTiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(pTiff, TIFFTAG_ROWSPERSTRIP, image.nHeight);
    TIFFSetField(pTiff, TIFFTAG_XRESOLUTION, 204.0);
    TIFFSetField(pTiff, TIFFTAG_YRESOLUTION, 98.0);
    TIFFSetField(pTiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    if (image.bAlpha) {
        const uint16_t nExtra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(pTiff, TIFFTAG_EXTRASAMPLES, 1, &nExtra);
    }
    std::vector<uint16_t> map(3 * 256);
    if (bPalette) {
        for (size_t i = 0; i < map.size(); ++i) {
            map[i] = static_cast<uint16_t>((i * 7919) & 0xFFFF);
        }
        TIFFSetField(pTiff, TIFFTAG_COLORMAP, map.data(), map.data() + 256, map.data() + 512);
    }
    std::vector<uint8_t> row(image.RowBytes());
    for (int32_t y = 0; y < image.nHeight; ++y) {
        std::copy_n(image.rows.data() + image.RowBytes() * y, row.size(), row.begin());
        ASSERT_EQ(TIFFWriteScanline(pTiff, row.data(), static_cast<uint32_t>(y), 0), 1);
    }
    TIFFClose(pTiff);
}

// libtiff's decode of one page: its scanlines, as stored (photometric sense of the file).
std::vector<uint8_t> LibtiffRows(const std::string& strPath, int nPage)
{
    TIFF* pTiff = TIFFOpen(strPath.c_str(), "r");
    EXPECT_NE(pTiff, nullptr);
    if (pTiff == nullptr) {
        return {};
    }
    EXPECT_EQ(TIFFSetDirectory(pTiff, static_cast<uint16_t>(nPage)), 1);
    uint32_t nHeight = 0;
    TIFFGetField(pTiff, TIFFTAG_IMAGELENGTH, &nHeight);
    const auto nScan = static_cast<size_t>(TIFFScanlineSize(pTiff));
    std::vector<uint8_t> rows(nScan * nHeight);
    for (uint32_t y = 0; y < nHeight; ++y) {
        EXPECT_EQ(TIFFReadScanline(pTiff, rows.data() + nScan * y, y, 0), 1);
    }
    TIFFClose(pTiff);
    return rows;
}

// libtiff's rows turned into the library's canonical form: 0 is black, extra samples dropped.
std::vector<uint8_t> Canonical(const std::vector<uint8_t>& raw, int32_t nPhotometric, int32_t nSamples, bool bAlpha)
{
    std::vector<uint8_t> out;
    if (bAlpha) {
        for (size_t i = 0; i < raw.size(); i += static_cast<size_t>(nSamples)) {
            out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(i),
                       raw.begin() + static_cast<std::ptrdiff_t>(i + nSamples - 1));
        }
        return out;
    }
    out = raw;
    if (nPhotometric == 0) {
        for (uint8_t& n : out) {
            n = static_cast<uint8_t>(~n);
        }
    }
    return out;
}

// Our decode of one page in bands of nBandRows rows.
std::vector<uint8_t> OurRows(const std::string& strPath, int nPage, int32_t nBandRows, bool bBuffered)
{
    CDiskFile file(strPath);
    file.OpenExisting(kOpenRead);
    if (bBuffered) {
        file.SetBuffer(kReaderBufferSize);
    }
    CTiffImageFile image;
    image.SetFileShared(true);
    image.ReadHeader(file);
    for (int i = 0; i < nPage; ++i) {
        const int64_t nNext = image.NextPageOffset();
        EXPECT_NE(nNext, 0);
        image.ResetDecoders();
        image.SelectPage(nNext, 0);
        image.ReadHeader(file);
    }
    return kv::test::ReadAllRows(image, nBandRows);
}

class LibtiffOracleTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        SetFaxDiagnostics(false);
        TIFFSetWarningHandler(nullptr);
        s_dir = fs::temp_directory_path() / ("kv_oracle_" + std::to_string(::getpid()));
        fs::create_directories(s_dir);
    }
    static void TearDownTestSuite() { fs::remove_all(s_dir); }

    static std::string PathOf(const std::string& strName) { return (s_dir / strName).string(); }

    static void Tiffcp(const std::string& strArgs, const std::string& strIn, const std::string& strOut)
    {
        const std::string strCommand = "tiffcp " + strArgs + " '" + PathOf(strIn) + "' '" + PathOf(strOut) + "' 2>/dev/null";
        ASSERT_EQ(std::system(strCommand.c_str()), 0) << strCommand;
    }

    // Converts the source with each tiffcp option set and checks every result.
    void CheckVariants(const SourceImage& source, const std::string& strName, const std::vector<std::string>& variants,
                       bool bPalette = false)
    {
        WriteWithLibtiff(source, PathOf(strName + ".tif"), bPalette);
        for (size_t i = 0; i < variants.size(); ++i) {
            const std::string strOut = strName + "_" + std::to_string(i) + ".tif";
            Tiffcp(variants[i], strName + ".tif", strOut);
            const std::vector<uint8_t> expected =
                Canonical(LibtiffRows(PathOf(strOut), 0), source.nPhotometric, source.nSamples, source.bAlpha);
            for (int32_t nBand : {8, 5, 1000}) {
                EXPECT_EQ(OurRows(PathOf(strOut), 0, nBand, nBand != 5), expected)
                    << strName << " with tiffcp " << variants[i] << ", bands of " << nBand;
            }
        }
    }

    static fs::path s_dir;
};

fs::path LibtiffOracleTest::s_dir;

}  // namespace

TEST_F(LibtiffOracleTest, BilevelUncompressedAndGroup3)
{
    const std::vector<std::string> variants = {
        "-c none",           "-c none -r 7 -B",     "-c none -r 1 -L",      "-c g3",
        "-c g3:1d -r 16",    "-c g3:1d:fill -r 64", "-c g3:1d:fill -B -r 3", "-c g3:1d -f lsb2msb -r 50",
        "-c g3:1d:fill -f lsb2msb", "-c none -f lsb2msb -r 5"};
    CheckVariants(RandomBilevel(1728, 150, 0, 1), "fax_white", variants);
    CheckVariants(RandomBilevel(2600, 70, 1, 2), "a4_black", variants);
    CheckVariants(RandomBilevel(13, 9, 0, 3), "tiny", variants);
}

TEST_F(LibtiffOracleTest, GrayRgbRgbaAndPalette)
{
    const std::vector<std::string> variants = {"-c none", "-c none -r 3 -B", "-c none -r 1 -L", "-c none -f lsb2msb -r 4"};
    CheckVariants(RandomBytes(37, 21, 1, 1, 4), "gray", variants);
    CheckVariants(RandomBytes(37, 21, 1, 0, 5), "gray_white", variants);
    CheckVariants(RandomBytes(41, 19, 3, 2, 6), "rgb", variants);
    SourceImage rgba = RandomBytes(23, 17, 4, 2, 7);
    rgba.bAlpha = true;
    CheckVariants(rgba, "rgba", variants);
    CheckVariants(RandomBytes(29, 13, 1, 3, 8), "palette", variants, true);

    // The colour map comes through with the high byte of each 16-bit value.
    CDiskFile file(PathOf("palette_0.tif"));
    CTiffImageFile image;
    image.ReadHeader(file);
    ImageFormat format;
    image.GetFormat(format);
    ASSERT_NE(format.pColorTable, nullptr);
    ASSERT_EQ(format.pColorTable->Count(), 256);
    EXPECT_EQ(format.pColorTable->Entry(5).nRed, static_cast<uint8_t>(((5 * 7919) & 0xFFFF) >> 8));
    EXPECT_EQ(format.pColorTable->Entry(5).nBlue, static_cast<uint8_t>((((512 + 5) * 7919) & 0xFFFF) >> 8));
    Resolution res;
    image.GetResolution(res);
    EXPECT_EQ(res.nX, 204 * 65536);
    EXPECT_EQ(res.nY, 98 * 65536);
}

TEST_F(LibtiffOracleTest, RegionsMatchTheOracleAtAnyOrigin)
{
    const SourceImage source = RandomBilevel(300, 40, 0, 9);
    WriteWithLibtiff(source, PathOf("regions.tif"));
    Tiffcp("-c g3:1d -r 9", "regions.tif", "regions_g3.tif");
    const std::vector<uint8_t> expected = Canonical(LibtiffRows(PathOf("regions_g3.tif"), 0), 0, 1, false);
    for (std::string strName : {"regions.tif", "regions_g3.tif"}) {
        CDiskFile file(PathOf(strName));
        file.OpenExisting(kOpenRead);
        CTiffImageFile image;
        image.ReadHeader(file);
        struct Box {
            int32_t nLeft, nTop, nRight, nBottom;
        };
        for (const Box& box : {Box{0, 0, 300, 40}, Box{13, 5, 250, 22}, Box{-11, -3, 120, 9}, Box{299, 39, 305, 45},
                               Box{8, 30, 16, 31}, Box{-5, 17, 3, 18}}) {
            CImageBuffer buffer(ImageRegion{300, 40, box.nLeft, box.nTop, box.nRight, box.nBottom});
            image.ReadRegion(buffer);
            const int32_t nStride = buffer.GetFormat().nRowBytes;
            for (int32_t y = std::max(box.nTop, 0); y < std::min(box.nBottom, 40); ++y) {
                for (int32_t x = std::max(box.nLeft, 0); x < std::min(box.nRight, 300); ++x) {
                    const int nWant = (expected[38 * y + x / 8] >> (7 - x % 8)) & 1;
                    const int32_t bx = x - box.nLeft;
                    const int nGot = (buffer.Pixels()[nStride * (y - box.nTop) + bx / 8] >> (7 - bx % 8)) & 1;
                    ASSERT_EQ(nGot, nWant) << strName << " x " << x << " y " << y << " box " << box.nLeft << "," << box.nTop;
                }
            }
        }
    }
}

TEST_F(LibtiffOracleTest, MultiPageFilesInBothByteOrders)
{
    WriteWithLibtiff(RandomBilevel(200, 30, 0, 10), PathOf("p1.tif"));
    WriteWithLibtiff(RandomBytes(20, 10, 3, 2, 11), PathOf("p2.tif"));
    WriteWithLibtiff(RandomBilevel(64, 12, 1, 12), PathOf("p3.tif"));
    for (std::string strOrder : {"-B", "-L"}) {
        const std::string strCommand = "tiffcp -c g3:1d:fill " + strOrder + " '" + PathOf("p1.tif") + "' '" + PathOf("p3.tif") +
                                       "' '" + PathOf("g3pages.tif") + "' 2>/dev/null && tiffcp -c none " + strOrder + " '" +
                                       PathOf("g3pages.tif") + "' '" + PathOf("p2.tif") + "' '" + PathOf("multi.tif") + "'";
        ASSERT_EQ(std::system(strCommand.c_str()), 0);
        // multi.tif has every page uncompressed; mixed.tif keeps the fax pages in Group 3.
        const std::string strMixed = "tiffcp " + strOrder + " '" + PathOf("g3pages.tif") + "' '" + PathOf("p2.tif") + "' '" +
                                     PathOf("mixed.tif") + "'";
        ASSERT_EQ(std::system(strMixed.c_str()), 0);
        for (std::string strFile : {"multi.tif", "mixed.tif"}) {
            // Pages: p1 (WhiteIsZero), p3 (BlackIsZero), p2 (RGB).
            const int32_t photometric[] = {0, 1, 2};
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
    ASSERT_EQ(std::system(("'" + strTool + "' '" + PathOf("tool_g3.tif") + "' --band-rows 7 -o '" + strOut + "'").c_str()), 0);
    std::ifstream in(strOut, std::ios::binary);
    const std::string strPnm{std::istreambuf_iterator<char>(in), {}};
    const std::string strHeader = "P4\n100 33\n";
    ASSERT_EQ(strPnm.substr(0, strHeader.size()), strHeader);
    // PBM's 1 is black, which is the file's own WhiteIsZero sense.
    const std::vector<uint8_t> raw = LibtiffRows(PathOf("tool_g3.tif"), 0);
    std::vector<uint8_t> body(strPnm.begin() + static_cast<std::ptrdiff_t>(strHeader.size()), strPnm.end());
    for (size_t i = 0; i < raw.size(); ++i) {
        const uint8_t nMask = (i % 13 == 12) ? 0xF0 : 0xFF;
        ASSERT_EQ(body[i] & nMask, raw[i] & nMask) << i;
    }

    const std::string strInfo = PathOf("info.txt");
    ASSERT_EQ(std::system(("'" + strTool + "' --info '" + PathOf("tool_g3.tif") + "' > '" + strInfo + "'").c_str()), 0);
    std::ifstream info(strInfo);
    std::string strLine;
    std::getline(info, strLine);
    EXPECT_EQ(strLine, "page 0: 100x33 Bilevel compression 3 (CCITT Group 3) resolution 204.00x98.00 dpi");

    // Refusals exit non-zero with the library's code on standard error.
    WriteWithLibtiff(RandomBytes(9, 4, 3, 2, 14), PathOf("tool_rgb.tif"));
    Tiffcp("-p separate", "tool_rgb.tif", "tool_planar.tif");
    Tiffcp("-c lzw", "tool.tif", "tool_lzw.tif");
    const std::pair<const char*, const char*> refusals[] = {{"tool_lzw.tif", "error -3507"},
                                                            {"tool_planar.tif", "error -3506"}};
    for (const auto& [szFile, szError] : refusals) {
        const std::string strErr = PathOf("err.txt");
        EXPECT_NE(std::system(("'" + strTool + "' '" + PathOf(szFile) + "' -o '" + strOut + "' 2> '" + strErr + "'").c_str()), 0);
        std::ifstream err(strErr);
        std::getline(err, strLine);
        EXPECT_EQ(strLine.rfind(szError, 0), 0u) << szFile << ": " << strLine;
    }
}

TEST_F(LibtiffOracleTest, KvDecodeWritesGrayRgbAndExpandedPalette)
{
    const std::string strTool = KV_DECODE_PATH;
    auto decode = [&](const std::string& strIn, const std::string& strArgs) {
        const std::string strOut = PathOf(strIn + ".pnm");
        const std::string strCommand = "'" + strTool + "' '" + PathOf(strIn) + "' " + strArgs + " -o '" + strOut + "' 2>/dev/null";
        if (std::system(strCommand.c_str()) != 0) {
            return std::string("failed");
        }
        std::ifstream in(strOut, std::ios::binary);
        return std::string{std::istreambuf_iterator<char>(in), {}};
    };
    const SourceImage gray = RandomBytes(7, 5, 1, 1, 21);
    WriteWithLibtiff(gray, PathOf("kv_gray.tif"));
    EXPECT_EQ(decode("kv_gray.tif", ""), "P5\n7 5\n255\n" + std::string(gray.rows.begin(), gray.rows.end()));

    const SourceImage rgb = RandomBytes(6, 4, 3, 2, 22);
    WriteWithLibtiff(rgb, PathOf("kv_rgb.tif"));
    EXPECT_EQ(decode("kv_rgb.tif", "--band-rows 3"), "P6\n6 4\n255\n" + std::string(rgb.rows.begin(), rgb.rows.end()));

    const SourceImage palette = RandomBytes(5, 3, 1, 3, 23);
    WriteWithLibtiff(palette, PathOf("kv_palette.tif"), true);
    std::string strExpected = "P6\n5 3\n255\n";
    for (uint8_t n : palette.rows) {
        for (size_t c = 0; c < 3; ++c) {
            strExpected += static_cast<char>(((c * 256 + n) * 7919 & 0xFFFF) >> 8);
        }
    }
    EXPECT_EQ(decode("kv_palette.tif", ""), strExpected);

    // A page that does not exist, and a missing file, fail.
    EXPECT_EQ(decode("kv_gray.tif", "--page 1"), "failed");
    EXPECT_EQ(decode("missing.tif", ""), "failed");
    EXPECT_EQ(decode("kv_gray.tif", "--band-rows 0"), "failed");
}
