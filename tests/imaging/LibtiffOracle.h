// Helpers of the libtiff cross-checks: source images, libtiff's writing and reading of them,
// our decode of a page, and a fixture that converts files with tiffcp in a folder of its own.
#pragma once

#include "imaging/DiskFile.h"
#include "imaging/fax/FaxLookup.h"
#include "imaging/tiff/TiffImageFile.h"

#include "TestHelpers.h"

#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace kv::test::oracle {

using kv::imaging::CDiskFile;
using kv::imaging::CTiffImageFile;
using kv::imaging::kReaderBufferSize;
using kv::imaging::OpenMode;

namespace fs = std::filesystem;

// Rows lie one after another with no gap, each starting on a byte boundary with its leftmost pixel
// in the highest bits, so row y begins at RowBytes() * y. The defaults describe a one-bit page in
// which 0 is black.
struct SourceImage {
    int32_t nWidth = 0;
    int32_t nHeight = 0;
    int32_t nSamples = 1;
    int32_t nBits = 1;
    int32_t nPhotometric = 1;
    bool bAlpha = false;
    std::vector<uint8_t> rows;  // packed file rows
    // Rounds up to whole bytes: 13 bilevel pixels take (13 + 7) / 8 = 2 bytes, 41 RGB pixels at 8
    // bits take 123.
    size_t RowBytes() const { return (static_cast<size_t>(nWidth) * nSamples * nBits + 7) / 8; }
};

// Bilevel rows made of runs of every length class: short, make-up and extended make-up.
inline SourceImage RandomBilevel(int32_t nWidth, int32_t nHeight, int32_t nPhotometric, uint32_t nSeed)
{
    SourceImage image{nWidth, nHeight, 1, 1, nPhotometric};
    image.rows.assign(image.RowBytes() * nHeight, 0);
    // A fixed seed gives the same image on every run, so a failure can be repeated.
    std::mt19937 random(nSeed);
    for (int32_t y = 0; y < nHeight; ++y) {
        uint8_t* pRow = image.rows.data() + image.RowBytes() * y;
        int32_t x = 0;
        bool bSet = random() % 2 == 0;
        while (x < nWidth) {
            const uint32_t nKind = random() % 10;
            const int32_t nRun = nKind < 6 ? 1 + random() % 20 : nKind < 9 ? 1 + random() % 300 : 1 + random() % 2700;
            // A run may be longer than what is left of the row, so it is clipped here; x then
            // passes nWidth and ends the loop.
            for (int32_t i = x; i < std::min(nWidth, x + nRun); ++i) {
                if (bSet) {
                    // Pixel 10 is bit 0x80 >> 2 = 0x20 of byte 1.
                    pRow[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
                }
            }
            x += nRun;
            bSet = !bSet;
        }
    }
    return image;
}

inline SourceImage RandomBytes(int32_t nWidth, int32_t nHeight, int32_t nSamples, int32_t nPhotometric, uint32_t nSeed)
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
inline void WriteWithLibtiff(const SourceImage& image, const std::string& strPath, bool bPalette = false)
{
    TIFF* pTiff = TIFFOpen(strPath.c_str(), "w");
    // ASSERT leaves only this function, which must return void for it. The caller carries on, even
    // without a usable file.
    ASSERT_NE(pTiff, nullptr);
    TIFFSetField(pTiff, TIFFTAG_IMAGEWIDTH, image.nWidth);
    TIFFSetField(pTiff, TIFFTAG_IMAGELENGTH, image.nHeight);
    TIFFSetField(pTiff, TIFFTAG_BITSPERSAMPLE, image.nBits);
    TIFFSetField(pTiff, TIFFTAG_SAMPLESPERPIXEL, image.nSamples);
    TIFFSetField(pTiff, TIFFTAG_PHOTOMETRIC, image.nPhotometric);
    TIFFSetField(pTiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(pTiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(pTiff, TIFFTAG_ROWSPERSTRIP, image.nHeight);
    // The tests expect these two values back, as 204 * 65536 and 98 * 65536 from GetResolution and
    // as 204.00x98.00 from --info.
    TIFFSetField(pTiff, TIFFTAG_XRESOLUTION, 204.0);
    TIFFSetField(pTiff, TIFFTAG_YRESOLUTION, 98.0);
    TIFFSetField(pTiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    if (image.bAlpha) {
        // The alpha sample is already counted in nSamples; this tag only says what the last sample
        // means.
        const uint16_t nExtra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(pTiff, TIFFTAG_EXTRASAMPLES, 1, &nExtra);
    }
    std::vector<uint16_t> map(3 * 256);
    if (bPalette) {
        for (size_t i = 0; i < map.size(); ++i) {
            // Gives entries whose high bytes can be recomputed in the tests: entry 5 is 5 * 7919 =
            // 39595 = 0x9AAB. Reds are at 0 to 255, greens from 256, blues from 512.
            map[i] = static_cast<uint16_t>((i * 7919) & 0xFFFF);
        }
        TIFFSetField(pTiff, TIFFTAG_COLORMAP, map.data(), map.data() + 256, map.data() + 512);
    }
    // TIFFWriteScanline takes a non-const buffer, so each row is copied out of the const image
    // first.
    std::vector<uint8_t> row(image.RowBytes());
    for (int32_t y = 0; y < image.nHeight; ++y) {
        std::copy_n(image.rows.data() + image.RowBytes() * y, row.size(), row.begin());
        ASSERT_EQ(TIFFWriteScanline(pTiff, row.data(), static_cast<uint32_t>(y), 0), 1);
    }
    // Closing writes out the directory; until then the file can't be read back.
    TIFFClose(pTiff);
}

// libtiff's decode of one page: its scanlines, as stored (photometric sense of the file).
inline std::vector<uint8_t> LibtiffRows(const std::string& strPath, int nPage)
{
    TIFF* pTiff = TIFFOpen(strPath.c_str(), "r");
    // EXPECT is used because ASSERT can't return from a function with a result. The empty vector
    // then stands for the failed read.
    EXPECT_NE(pTiff, nullptr);
    if (pTiff == nullptr) {
        return {};
    }
    EXPECT_EQ(TIFFSetDirectory(pTiff, static_cast<uint16_t>(nPage)), 1);
    uint32_t nHeight = 0;
    TIFFGetField(pTiff, TIFFTAG_IMAGELENGTH, &nHeight);
    const auto nScan = static_cast<size_t>(TIFFScanlineSize(pTiff));
    std::vector<uint8_t> rows(nScan * nHeight);
    // Rows are asked for from the top down, since compressed strips can't be read in arbitrary
    // order.
    for (uint32_t y = 0; y < nHeight; ++y) {
        EXPECT_EQ(TIFFReadScanline(pTiff, rows.data() + nScan * y, y, 0), 1);
    }
    TIFFClose(pTiff);
    return rows;
}

// libtiff's rows turned into the library's canonical form: 0 is black, extra samples dropped.
inline std::vector<uint8_t> Canonical(const std::vector<uint8_t>& raw, int32_t nPhotometric, int32_t nSamples,
                                      bool bAlpha)
{
    std::vector<uint8_t> out;
    // Keeps the first nSamples - 1 bytes of each pixel, so it holds for 8-bit samples only: 23 x
    // 17 RGBA shrinks from 1564 to 1173 bytes. No inversion follows on this path.
    if (bAlpha) {
        for (size_t i = 0; i < raw.size(); i += static_cast<size_t>(nSamples)) {
            out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(i),
                       raw.begin() + static_cast<std::ptrdiff_t>(i + nSamples - 1));
        }
        return out;
    }
    out = raw;
    // WhiteIsZero rows are inverted byte by byte, so the padding bits at a row's end flip too and
    // remain part of the comparison.
    if (nPhotometric == 0) {
        for (uint8_t& n : out) {
            n = static_cast<uint8_t>(~n);
        }
    }
    return out;
}

// Our decode of one page in bands of nBandRows rows.
inline std::vector<uint8_t> OurRows(const std::string& strPath, int nPage, int32_t nBandRows, bool bBuffered)
{
    CDiskFile file(strPath);
    file.OpenExisting(OpenMode::Read);
    if (bBuffered) {
        file.SetBuffer(kReaderBufferSize);
    }
    CTiffImageFile image;
    image.SetFileShared(true);
    image.ReadHeader(file);
    // Page n is reached by following the chain n times from the first page. The next offset comes
    // from the current header, so each step must read the header of the page it selects before
    // going on.
    for (int i = 0; i < nPage; ++i) {
        const int64_t nNext = image.NextPageOffset();
        EXPECT_NE(nNext, 0);
        image.ResetDecoders();
        image.SelectPage(nNext, 0);
        image.ReadHeader(file);
    }
    return kv::test::ReadAllRows(image, nBandRows);
}

// One folder serves all tests of the suite, so file names must differ between tests unless a file
// is meant to be replaced.
class CLibtiffOracleFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        TIFFSetWarningHandler(nullptr);
        // The process id keeps test programs running at the same time out of each other's folders.
        s_dir = fs::temp_directory_path() / ("kv_oracle_" + std::to_string(::getpid()));
        fs::create_directories(s_dir);
    }
    static void TearDownTestSuite() { fs::remove_all(s_dir); }

    static std::string PathOf(const std::string& strName) { return (s_dir / strName).string(); }

    static void Tiffcp(const std::string& strArgs, const std::string& strIn, const std::string& strOut)
    {
        // The paths are quoted against spaces, while strArgs is left bare so that the shell splits
        // it into separate options.
        const std::string strCommand =
            "tiffcp " + strArgs + " '" + PathOf(strIn) + "' '" + PathOf(strOut) + "' 2>/dev/null";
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
            // The expected pixels come from libtiff reading the converted file, but the
            // photometric sense comes from the source, so a variant must not change it.
            const std::vector<uint8_t> expected =
                Canonical(LibtiffRows(PathOf(strOut), 0), source.nPhotometric, source.nSamples, source.bAlpha);
            // 8 and 5 rows make bands that start inside strips, and 1000 exceeds the sources'
            // heights, giving a single band. The pass with 5 also reads the file unbuffered.
            for (int32_t nBand : {8, 5, 1000}) {
                EXPECT_EQ(OurRows(PathOf(strOut), 0, nBand, nBand != 5), expected)
                    << strName << " with tiffcp " << variants[i] << ", bands of " << nBand;
            }
        }
    }

    // Static because SetUpTestSuite runs without a fixture object and each test gets a new one.
    static inline fs::path s_dir;
};

}  // namespace kv::test::oracle
