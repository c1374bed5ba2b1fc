// Two-dimensional fax pages against libtiff: Group 4 and two-dimensional Group 3 files written
// by libtiff's tiffcp, ImageMagick and netpbm must decode to exactly libtiff's pixels.
#include "imaging/DiskFile.h"
#include "imaging/fax/FaxLookup.h"
#include "imaging/tiff/TiffImageFile.h"

#include "TestHelpers.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using namespace kv::imaging;
namespace fs = std::filesystem;

namespace {

// Packed bilevel rows (1 = black for photometric 0, white for 1).
struct BilevelImage {
    // Width and height are in pixels; nPhotometric is written as it stands into the file's
    // photometric tag and doesn't change how the bits are stored here.
    int32_t nWidth = 0;
    int32_t nHeight = 0;
    int32_t nPhotometric = 0;
    // Rows lie one after another from the top, each starting on a byte boundary, with the leftmost
    // pixel in the highest bit.
    std::vector<uint8_t> rows;
    // Rounds up to whole bytes: 17 pixels take (17 + 7) / 8 = 3 bytes, leaving 7 padding bits at
    // the end of the row.
    size_t RowBytes() const { return (static_cast<size_t>(nWidth) + 7) / 8; }
    // For x = 10 the byte is 10 / 8 = 1 and the shift 7 - 2 = 5, so bit 0x20 of the row's second
    // byte is tested. Coordinates are not checked; callers must stay inside the page.
    bool Pixel(int32_t x, int32_t y) const { return ((rows[RowBytes() * y + x / 8] >> (7 - x % 8)) & 1) != 0; }
    void Set(int32_t x, int32_t y, bool bSet)
    {
        uint8_t& n = rows[RowBytes() * y + x / 8];
        // Shifting 0x80 right keeps the bit order that Pixel reads: x = 10 gives 0x80 >> 2 = 0x20.
        const auto nMask = static_cast<uint8_t>(0x80 >> (x % 8));
        n = static_cast<uint8_t>(bSet ? (n | nMask) : (n & ~nMask));
    }
};

// Rows like scanned text: each row mostly repeats the one above with edges moved by up to
// three pixels (so every vertical mode and pass mode occur), now and then a row of random
// runs of every length class (horizontal mode, make-up and extended make-up codes).
BilevelImage TextLikePage(int32_t nWidth, int32_t nHeight, int32_t nPhotometric, uint32_t nSeed)
{
    BilevelImage image{nWidth, nHeight, nPhotometric, {}};
    // Starting from zero keeps the padding bits at 0, because the loops below set only pixels left
    // of nWidth.
    image.rows.assign(image.RowBytes() * static_cast<size_t>(nHeight), 0);
    std::mt19937 random(nSeed);
    for (int32_t y = 0; y < nHeight; ++y) {
        // The first row has no row above to copy from, so it must take the random runs; later rows
        // do so about one time in five.
        if (y == 0 || random() % 5 == 0) {
            int32_t x = 0;
            bool bSet = random() % 2 == 0;
            while (x < nWidth) {
                const uint32_t nKind = random() % 10;
                // Six draws in ten give runs of 1 to 20, three give 1 to 300, and one gives 1 to
                // 2700. The last range goes past 2560, the longest run a single make-up code can
                // express.
                const auto nRun = static_cast<int32_t>(nKind < 6       ? 1 + random() % 20
                                                           : nKind < 9 ? 1 + random() % 300
                                                                       : 1 + random() % 2700);
                // The last run is cut at the right edge. x still moves on by the full length,
                // which ends the while loop.
                for (int32_t i = x; i < std::min(nWidth, x + nRun); ++i) {
                    image.Set(i, y, bSet);
                }
                x += nRun;
                bSet = !bSet;
            }
            continue;
        }
        for (int32_t x = 0; x < nWidth; ++x) {
            // The cast to a signed type comes before the subtraction, since an unsigned 0 - 3
            // would wrap. The shift is -3 to 3, and the clamp keeps it in the row: a shift of -3
            // at x = 1 gives -2, which becomes 0.
            const int32_t nFrom = std::clamp<int32_t>(x + static_cast<int32_t>(random() % 7) - 3, 0, nWidth - 1);
            // About a third of the pixels take the shifted source and the rest copy the pixel
            // straight above, so edges wander while the rows stay alike.
            image.Set(x, y, image.Pixel(random() % 3 == 0 ? nFrom : x, y - 1));
        }
    }
    return image;
}

// Returns void because gtest's ASSERT macros leave the function with a plain return.
void WriteUncompressed(const BilevelImage& image, const std::string& strPath)
{
    TIFF* pTiff = TIFFOpen(strPath.c_str(), "w");
    ASSERT_NE(pTiff, nullptr);
    TIFFSetField(pTiff, TIFFTAG_IMAGEWIDTH, image.nWidth);
    TIFFSetField(pTiff, TIFFTAG_IMAGELENGTH, image.nHeight);
    TIFFSetField(pTiff, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(pTiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(pTiff, TIFFTAG_PHOTOMETRIC, image.nPhotometric);
    TIFFSetField(pTiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    // The whole page becomes one strip, so other strip heights come from the tools that convert
    // this source.
    TIFFSetField(pTiff, TIFFTAG_ROWSPERSTRIP, image.nHeight);
    std::vector<uint8_t> row(image.RowBytes());
    for (int32_t y = 0; y < image.nHeight; ++y) {
        // TIFFWriteScanline takes a pointer to non-const data, so each row goes through a scratch
        // copy and the image stays const.
        std::copy_n(image.rows.data() + image.RowBytes() * y, row.size(), row.begin());
        ASSERT_EQ(TIFFWriteScanline(pTiff, row.data(), static_cast<uint32_t>(y), 0), 1);
    }
    // Closing writes the TIFF directory; other programs can't read the file before that.
    TIFFClose(pTiff);
}

// libtiff's rows of the first page in the library's sense (0 is black).
std::vector<uint8_t> LibtiffCanonicalRows(const std::string& strPath)
{
    TIFF* pTiff = TIFFOpen(strPath.c_str(), "r");
    EXPECT_NE(pTiff, nullptr) << strPath;
    // A function that returns a value can't use ASSERT, and EXPECT carries on after a failure, so
    // null needs its own exit. ExpectLibtiffRows then stops at the empty result.
    if (pTiff == nullptr) {
        return {};
    }
    uint32_t nHeight = 0;
    // TIFFGetField stores through the pointer in the tag's own width, so the photometric must be
    // 16 bits and the length 32.
    uint16_t nPhotometric = 0;
    TIFFGetField(pTiff, TIFFTAG_IMAGELENGTH, &nHeight);
    TIFFGetField(pTiff, TIFFTAG_PHOTOMETRIC, &nPhotometric);
    const auto nScan = static_cast<size_t>(TIFFScanlineSize(pTiff));
    std::vector<uint8_t> rows(nScan * nHeight);
    for (uint32_t y = 0; y < nHeight; ++y) {
        EXPECT_EQ(TIFFReadScanline(pTiff, rows.data() + nScan * y, y, 0), 1) << strPath;
    }
    TIFFClose(pTiff);
    // Where 0 means white the bits are turned over to make 0 black. Whole bytes are inverted,
    // padding bits included, and the later vector comparison covers those bits too.
    if (nPhotometric == PHOTOMETRIC_MINISWHITE) {
        for (uint8_t& n : rows) {
            n = static_cast<uint8_t>(~n);
        }
    }
    return rows;
}

// Decodes the page with the library in bands of nBandRows rows. The file is declared before the
// image that reads from it, so it is destroyed after the image.
std::vector<uint8_t> OurRows(const std::string& strPath, int32_t nBandRows, bool bBuffered)
{
    CDiskFile file(strPath);
    file.OpenExisting(OpenMode::Read);
    if (bBuffered) {
        file.SetBuffer(kReaderBufferSize);
    }
    CTiffImageFile image;
    image.SetFileShared(true);
    image.ReadHeader(file);
    return kv::test::ReadAllRows(image, nBandRows);
}

// The tests share one directory, made before the first and removed after the last. File names
// within it must differ between tests unless overwriting is intended.
class FaxOracleTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The handler is global to the process: libtiff prints no warnings from here on.
        TIFFSetWarningHandler(nullptr);
        // The process id keeps test programs running at the same time out of each other's files.
        s_dir = fs::temp_directory_path() / ("kv_fax_oracle_" + std::to_string(::getpid()));
        fs::create_directories(s_dir);
    }
    static void TearDownTestSuite() { fs::remove_all(s_dir); }
    static std::string PathOf(const std::string& strName) { return (s_dir / strName).string(); }

    // The command goes through the shell, so redirections and pipes work and paths need quotes. A
    // failed ASSERT leaves only this helper, and the calling test goes on.
    static void Run(const std::string& strCommand) { ASSERT_EQ(std::system(strCommand.c_str()), 0) << strCommand; }

    // Our rows equal libtiff's, read in bands of several heights.
    static void ExpectLibtiffRows(const std::string& strFile, const std::string& strWhat)
    {
        const std::vector<uint8_t> expected = LibtiffCanonicalRows(PathOf(strFile));
        ASSERT_FALSE(expected.empty()) << strWhat;
        // Heights 8 and 1000 read through a file buffer and 5 without one. 1000 is more than the
        // height of the pages tested here, so it takes the page in one band.
        for (int32_t nBand : {8, 5, 1000}) {
            EXPECT_EQ(OurRows(PathOf(strFile), nBand, nBand != 5), expected) << strWhat << ", bands of " << nBand;
        }
    }

    static fs::path s_dir;
};

// A static data member that isn't inline needs this one definition outside the class.
fs::path FaxOracleTest::s_dir;

}  // namespace

TEST_F(FaxOracleTest, TiffcpGroup4AndTwoDimensionalGroup3)
{
    // Fill orders, byte orders and strip heights; both photometrics come from the sources.
    const std::vector<std::string> variants = {"-c g4",
                                               "-c g4 -r 8 -B",
                                               "-c g4 -r 1 -f lsb2msb",
                                               "-c g4 -r 5 -L -f lsb2msb",
                                               "-c g3:2d",
                                               "-c g3:2d:fill -r 16",
                                               "-c g3:2d -r 1 -B",
                                               "-c g3:2d:fill -f lsb2msb -r 7",
                                               "-c g3:2d -f lsb2msb -B"};
    struct Size {
        int32_t nWidth, nHeight;
    };
    // Raised before each use, so the twelve pages get seeds 101 to 112: different contents, yet
    // the same on every run.
    uint32_t nSeed = 100;
    // Widths 1, 17 and 333 end inside a byte (333 pixels take 42 bytes with 3 bits spare), while
    // 3000 leaves room for runs above 2560.
    for (const Size& size : {Size{1, 9}, Size{17, 23}, Size{333, 40}, Size{1728, 60}, Size{2480, 30}, Size{3000, 25}}) {
        for (int32_t nPhotometric : {0, 1}) {
            const std::string strName = "p" + std::to_string(size.nWidth) + "_" + std::to_string(nPhotometric);
            WriteUncompressed(TextLikePage(size.nWidth, size.nHeight, nPhotometric, ++nSeed), PathOf(strName + ".tif"));
            for (size_t i = 0; i < variants.size(); ++i) {
                const std::string strOut = strName + "_" + std::to_string(i) + ".tif";
                // The options stay outside the quotes so that the shell splits them into separate
                // arguments; the paths are quoted.
                Run("tiffcp " + variants[i] + " '" + PathOf(strName + ".tif") + "' '" + PathOf(strOut) +
                    "' 2>/dev/null");
                ExpectLibtiffRows(strOut, strName + " with tiffcp " + variants[i]);
            }
        }
    }
}

TEST_F(FaxOracleTest, ImageMagickAndNetpbmGroup4)
{
    for (int32_t nPhotometric : {0, 1}) {
        const std::string strSource = "src" + std::to_string(nPhotometric) + ".tif";
        WriteUncompressed(TextLikePage(333, 47, nPhotometric, 31 + static_cast<uint32_t>(nPhotometric)),
                          PathOf(strSource));
        const std::string strIn = "'" + PathOf(strSource) + "'";
        // Ends in a pipe, so a pamtotiff command can be put straight after it. The shell reports
        // the status of the last command in the pipe, and that is what Run checks.
        const std::string strPnm = "tifftopnm " + strIn + " 2>/dev/null | ";
        const std::string strTag = std::to_string(nPhotometric);
        // Each pair holds an output name and a command that lacks only its final path. That works
        // for convert, which takes the output last, and for pamtotiff, whose output is redirected.
        const std::vector<std::pair<std::string, std::string>> writers = {
            {"im_g4_" + strTag, "convert " + strIn + " -compress Group4 "},
            {"im_g4_rows_" + strTag, "convert " + strIn + " -compress Group4 -define tiff:rows-per-strip=6 "},
            {"im_g4_lsb_" + strTag, "convert " + strIn + " -compress Group4 -define tiff:fill-order=lsb "},
            {"pam_g4_" + strTag, strPnm + "pamtotiff -g4 > "},
            {"pam_g4_lsb_" + strTag, strPnm + "pamtotiff -g4 -lsb2msb -rowsperstrip 10 > "},
            {"pam_g3_2d_" + strTag, strPnm + "pamtotiff -g3 -2d -fill > "},
        };
        for (const auto& [strName, strCommand] : writers) {
            const std::string strFile = strName + ".tif";
            Run(strCommand + "'" + PathOf(strFile) + "'");
            // A writer that fell back to another compression would still give matching pixels, so
            // the tag is checked before the decoder is compared.
            TIFF* pTiff = TIFFOpen(PathOf(strFile).c_str(), "r");
            ASSERT_NE(pTiff, nullptr) << strFile;
            uint16_t nCompression = 0;
            TIFFGetField(pTiff, TIFFTAG_COMPRESSION, &nCompression);
            TIFFClose(pTiff);
            EXPECT_TRUE(nCompression == COMPRESSION_CCITTFAX4 || nCompression == COMPRESSION_CCITTFAX3) << strFile;
            ExpectLibtiffRows(strFile, strFile);
        }
    }
}

TEST_F(FaxOracleTest, KvDecodeNamesTheCodingAndWritesLibtiffsPixels)
{
    WriteUncompressed(TextLikePage(100, 33, 0, 77), PathOf("tool.tif"));
    const std::string strTool = KV_DECODE_PATH;
    // WriteUncompressed sets no resolution tags, and the expected line then shows 72.00 dpi.
    const std::pair<const char*, const char*> cases[] = {
        {"-c g4", "page 0: 100x33 Bilevel compression 4 (CCITT Group 4) resolution 72.00x72.00 dpi"},
        {"-c g3:2d:fill", "page 0: 100x33 Bilevel compression 3 (CCITT Group 3 2-D) resolution 72.00x72.00 dpi"},
    };
    for (const auto& [szArgs, szInfo] : cases) {
        Run(std::string("tiffcp ") + szArgs + " '" + PathOf("tool.tif") + "' '" + PathOf("tool_fax.tif") + "'");
        Run("'" + strTool + "' --info '" + PathOf("tool_fax.tif") + "' > '" + PathOf("info.txt") + "'");
        std::ifstream info(PathOf("info.txt"));
        std::string strLine;
        std::getline(info, strLine);
        EXPECT_EQ(strLine, szInfo);
        // PBM's 1 is black, the file's own WhiteIsZero sense: libtiff's raw rows.
        Run("'" + strTool + "' '" + PathOf("tool_fax.tif") + "' --band-rows 7 -o '" + PathOf("tool.pbm") + "'");
        Run("tifftopnm '" + PathOf("tool_fax.tif") + "' > '" + PathOf("tool_ref.pbm") + "' 2>/dev/null");
        // cmp -s prints nothing and exits with a nonzero status on a difference, which Run turns
        // into a failure. The PBM headers are compared along with the pixels.
        Run("cmp -s '" + PathOf("tool.pbm") + "' '" + PathOf("tool_ref.pbm") + "'");
    }
}

TEST_F(FaxOracleTest, BandsReadUpwardsMatchLibtiff)
{
    // The bitmap file transfer reads pages from the bottom up; one-strip pages too.
    constexpr int32_t kWidth = 1728;
    // 301 is 37 * 8 + 5, so the bands don't divide the page evenly. With strips of 100 rows the
    // last strip holds only row 300, and the first band read, rows 293 to 300, spans two strips.
    constexpr int32_t kHeight = 301;
    WriteUncompressed(TextLikePage(kWidth, kHeight, 0, 55), PathOf("up.tif"));
    for (const char* szArgs : {"-c g4", "-c g4 -r 64", "-c g3:2d:fill", "-c g3:1d -r 100"}) {
        Run(std::string("tiffcp ") + szArgs + " '" + PathOf("up.tif") + "' '" + PathOf("up_fax.tif") + "'");
        const std::vector<uint8_t> expected = LibtiffCanonicalRows(PathOf("up_fax.tif"));
        CDiskFile file(PathOf("up_fax.tif"));
        file.OpenExisting(OpenMode::Read);
        file.SetBuffer(kReaderBufferSize);
        CTiffImageFile image;
        image.SetFileShared(true);
        image.ReadHeader(file);
        constexpr size_t kRowBytes = (kWidth + 7) / 8;
        std::vector<uint8_t> rows(expected.size());
        // nBottom is exclusive and runs 301, 293, down to 5; the last band is rows 0 to 4, where
        // max keeps nTop from going negative.
        for (int32_t nBottom = kHeight; nBottom > 0; nBottom -= 8) {
            const int32_t nTop = std::max(0, nBottom - 8);
            CImageBuffer band(ImageRegion{kWidth, kHeight, 0, nTop, kWidth, nBottom});
            image.ReadRegion(band);
            // The band's first row is page row nTop, so it lands at kRowBytes * nTop. The length
            // counts only the band's own rows, as the buffer's block can be larger than that.
            std::copy_n(band.Pixels(), kRowBytes * static_cast<size_t>(nBottom - nTop),
                        rows.begin() + static_cast<std::ptrdiff_t>(kRowBytes * nTop));
        }
        EXPECT_EQ(rows, expected) << szArgs;
    }
}
