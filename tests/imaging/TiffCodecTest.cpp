// LZW, PackBits and Deflate pages built by hand: every pixel layout with every codec, bands
// in any order, and strips whose data go wrong or end early.
#include "imaging/ImageException.h"
#include "imaging/tiff/TiffImageFile.h"
#include "imaging/tiff/TiffRowCopy.h"
#include "imaging/tiff/TiffTags.h"
#include "support/tinytiff/TinyTiff.h"

#include "CodedStrips.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

using namespace kv::imaging;
using kv::test::CCodeWriter;
using kv::test::CTinyTiff;

namespace {

// One pixel layout given as the TIFF tag values that describe it: photometric interpretation, bits
// per sample and samples per pixel. The name only labels failures.
struct Layout {
    const char* szName;
    int32_t nPhotometric;
    uint32_t nBits;
    uint32_t nSamples;
};

// Only the bilevel entry has photometric 0, so it is the one layout whose bytes the reader must
// invert. The palette entry also needs a ColorMap tag, which the test adds itself.
constexpr Layout kLayouts[] = {
    {"bilevel", 0, 1, 1}, {"gray", 1, 8, 1}, {"rgb", 2, 8, 3}, {"rgba", 2, 8, 4}, {"palette", 3, 8, 1},
};

// Codes one strip for the given TIFF compression value. Whatever is not 5 or 32773 falls to
// Deflate, so 8 and 32946 give identical data under two tag values.
std::vector<uint8_t> Encode(uint32_t nCompression, const std::vector<uint8_t>& data)
{
    switch (nCompression) {
    case 5: return kv::test::LzwEncode(data);
    case 32773: return kv::test::PackBitsEncode(data);
    default: return kv::test::DeflateEncode(data);
    }
}

// Keeps the file beside the image that reads from it. Members are destroyed in reverse order, so
// the image goes before its file; swapping the two would leave the image outliving it.
struct Page {
    std::unique_ptr<CMemoryFile> pFile;
    std::unique_ptr<CTiffImageFile> pImage;
};

// Builds the file and reads the first page's header. Both objects live on the heap, so returning
// the Page leaves the address given to ReadHeader valid. A refused page leaves here as an
// exception.
Page Open(const CTinyTiff& tiff)
{
    Page page{kv::test::MemoryFileOf(tiff.Build()), std::make_unique<CTiffImageFile>()};
    page.pImage->SetFileShared(true);
    page.pImage->ReadHeader(*page.pFile);
    return page;
}

// A one-sample 8-bit grey page of the given strips, rows of nWidth bytes.
CTinyTiff GrayPage(int32_t nWidth, int32_t nHeight, uint32_t nCompression, uint32_t nRowsPerStrip,
                   std::vector<std::vector<uint8_t>> strips)
{
    CTinyTiff tiff;
    tiff.Page()
        .Long(kTagImageWidth, {static_cast<uint32_t>(nWidth)})
        .Long(kTagImageLength, {static_cast<uint32_t>(nHeight)})
        .Short(kTagBitsPerSample, {8})
        .Short(kTagCompression, {nCompression})
        .Short(kTagPhotometric, {1})
        .Short(kTagRowsPerStrip, {nRowsPerStrip})
        .Strips(std::move(strips));
    return tiff;
}

// Rows read bottom-up one at a time, as the bitmap file transfer reads them.
std::vector<uint8_t> ReadUpwards(CTiffImageFile& image, size_t nRowBytes)
{
    ImageBounds bounds;
    image.GetBounds(bounds);
    std::vector<uint8_t> rows(nRowBytes * static_cast<size_t>(bounds.nBottom));
    for (int32_t y = bounds.nBottom - 1; y >= 0; --y) {
        CImageBuffer band(ImageRegion{bounds.nRight, bounds.nBottom, 0, y, bounds.nRight, y + 1});
        image.ReadRegion(band);
        std::copy_n(band.Pixels(), nRowBytes,
                    rows.begin() + static_cast<std::ptrdiff_t>(nRowBytes * static_cast<size_t>(y)));
    }
    return rows;
}

}  // namespace

TEST(TiffCodecTest, EveryCodecReadsEveryLayoutInAnyBandOrder)
{
    constexpr int32_t kWidth = 13;
    constexpr int32_t kHeight = 11;
    constexpr uint32_t kRowsPerStrip = 4;
    std::mt19937 random(7);
    for (const uint32_t nCompression : {5u, 32773u, 8u, 32946u}) {
        for (const Layout& layout : kLayouts) {
            for (const uint32_t nPredictor : {1u, 2u}) {
                for (const uint32_t nFillOrder : {1u, 2u}) {
                    if (nPredictor == 2 && (layout.nBits != 8 || nCompression == 32773)) {
                        continue;
                    }
                    const size_t nFileRow = (kWidth * layout.nSamples * layout.nBits + 7) / 8;
                    std::vector<uint8_t> rows(nFileRow * kHeight);
                    for (uint8_t& n : rows) {
                        n = static_cast<uint8_t>(random() % 4 == 0 ? random() : 0x55);
                    }
                    // Bits past a bilevel row's last pixel are not pixels; the file leaves them 0.
                    if (layout.nBits == 1) {
                        for (size_t i = nFileRow - 1; i < rows.size(); i += nFileRow) {
                            rows[i] &= static_cast<uint8_t>(0xFF00 >> (kWidth % 8));
                        }
                    }
                    std::vector<std::vector<uint8_t>> strips;
                    for (size_t nFirst = 0; nFirst < kHeight; nFirst += kRowsPerStrip) {
                        const size_t nRows = std::min<size_t>(kRowsPerStrip, kHeight - nFirst);
                        std::vector<uint8_t> strip(rows.begin() + static_cast<std::ptrdiff_t>(nFirst * nFileRow),
                                                   rows.begin() +
                                                       static_cast<std::ptrdiff_t>((nFirst + nRows) * nFileRow));
                        if (nPredictor == 2) {
                            strip = kv::test::Difference(strip, nFileRow, layout.nSamples);
                        }
                        strip = Encode(nCompression, strip);
                        if (nFillOrder == 2) {
                            ReverseBitsInPlace(strip.data(), strip.size());
                        }
                        strips.push_back(strip);
                    }
                    CTinyTiff tiff;
                    tiff.Page()
                        .Long(kTagImageWidth, {kWidth})
                        .Long(kTagImageLength, {kHeight})
                        .Short(kTagCompression, {nCompression})
                        .Short(kTagPhotometric, {static_cast<uint32_t>(layout.nPhotometric)})
                        .Short(kTagBitsPerSample, std::vector<uint32_t>(layout.nSamples, layout.nBits))
                        .Short(kTagSamplesPerPixel, {layout.nSamples})
                        .Short(kTagRowsPerStrip, {kRowsPerStrip})
                        .Short(kTagPredictor, {nPredictor})
                        .Short(kTagFillOrder, {nFillOrder})
                        .Strips(strips);
                    if (layout.nPhotometric == 3) {
                        tiff.Short(kTagColorMap, std::vector<uint32_t>(768, 0x1234));
                    }
                    // The library's form: black is 0, extra samples dropped.
                    std::vector<uint8_t> expected;
                    for (size_t i = 0; i < rows.size(); ++i) {
                        if (layout.nSamples == 4 && i % 4 == 3) {
                            continue;
                        }
                        expected.push_back(layout.nPhotometric == 0 ? static_cast<uint8_t>(~rows[i]) : rows[i]);
                    }
                    const std::string strCase = std::string(layout.szName) + " compression " +
                        std::to_string(nCompression) + " predictor " + std::to_string(nPredictor) + " fill order " +
                        std::to_string(nFillOrder);
                    Page page = Open(tiff);
                    const size_t nRowBytes = expected.size() / kHeight;
                    for (int32_t nBand : {8, 3, 1000}) {
                        Page fresh = Open(tiff);
                        EXPECT_EQ(kv::test::ReadAllRows(*fresh.pImage, nBand), expected)
                            << strCase << " bands of " << nBand;
                    }
                    if (layout.nBits == 8) {
                        EXPECT_EQ(ReadUpwards(*page.pImage, nRowBytes), expected) << strCase << " upwards";
                    }
                }
            }
        }
    }
}

TEST(TiffCodecTest, RegionsAtAnyOriginMatchTheWholeRows)
{
    std::vector<uint8_t> rows(300 * 9);
    for (size_t i = 0; i < rows.size(); ++i) {
        rows[i] = static_cast<uint8_t>(i * 31 / 7);
    }
    CTinyTiff tiff;
    tiff.BilevelPage(2400, 9, 1, 5)
        .Short(kTagRowsPerStrip, {4})
        .Strips({kv::test::LzwEncode({rows.begin(), rows.begin() + 1200}),
                 kv::test::LzwEncode({rows.begin() + 1200, rows.begin() + 2400}),
                 kv::test::LzwEncode({rows.begin() + 2400, rows.end()})});
    Page page = Open(tiff);
    for (const auto& [nLeft, nTop, nRight, nBottom] : std::vector<std::tuple<int32_t, int32_t, int32_t, int32_t>>{
             {13, 2, 2000, 7}, {-11, -3, 120, 9}, {2399, 8, 2405, 12}}) {
        CImageBuffer buffer(ImageRegion{2400, 9, nLeft, nTop, nRight, nBottom});
        page.pImage->ReadRegion(buffer);
        const int32_t nStride = buffer.GetFormat().nRowBytes;
        for (int32_t y = std::max(nTop, 0); y < std::min(nBottom, 9); ++y) {
            for (int32_t x = std::max(nLeft, 0); x < std::min(nRight, 2400); ++x) {
                const int nWant = (rows[static_cast<size_t>(300 * y + x / 8)] >> (7 - x % 8)) & 1;
                const int32_t bx = x - nLeft;
                const int nGot = (buffer.Pixels()[nStride * (y - nTop) + bx / 8] >> (7 - bx % 8)) & 1;
                ASSERT_EQ(nGot, nWant) << "x " << x << " y " << y << " region from " << nLeft << "," << nTop;
            }
        }
    }
}

TEST(TiffCodecTest, BrokenStripsEndWhereTheyGoWrong)
{
    struct Case {
        const char* szName;
        uint32_t nCompression;
        std::vector<uint8_t> first;     // the first strip (2 rows of 4 bytes)
        std::vector<uint8_t> expected;  // its rows as delivered; 0 where nothing was delivered
    };
    const std::vector<uint8_t> kRows = {1, 2, 3, 4, 5, 6, 7, 8};
    const Case cases[] =
        {
            {"LZW code past the table",
             5,
             CCodeWriter().Code(256, 9).Code('A', 9).Code('B', 9).Code(300, 9).Code('C', 9).Bytes(),
             {'A', 'B', 0, 0, 0, 0, 0, 0}},
            {"LZW string of the code just made",
             5,
             CCodeWriter().Code(256, 9).Code('A', 9).Code(258, 9).Code(257, 9).Bytes(),
             {'A', 'A', 'A', 0, 0, 0, 0, 0}},
            {"LZW multi-byte code right after Clear",
             5,
             CCodeWriter().Code(256, 9).Code(258, 9).Bytes(),
             {0, 0, 0, 0, 0, 0, 0, 0}},
            {"LZW without End of Information",
             5,
             CCodeWriter().Code(256, 9).Code('A', 9).Code('B', 9).Code(258, 9).Code('C', 9).Bytes(),
             {'A', 'B', 'A', 'B', 'C', 0, 0, 0}},
            {"LZW longer than the strip", 5, kv::test::LzwEncode({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}), kRows},
            {"PackBits run past the strip",
             32773,
             {0x9D, 0x11, 0x00, 0x22},
             {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11}},
            {"PackBits literal past the data", 32773, {0x80, 0x09, 0x01, 0x02, 0x03}, {1, 2, 3, 0, 0, 0, 0, 0}},
            {"PackBits repeat without its byte", 32773, {0x01, 0x05, 0x06, 0xFE}, {5, 6, 0, 0, 0, 0, 0, 0}},
            {"Deflate longer than the strip", 8, kv::test::DeflateEncode({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}),
             kRows},
            {"Deflate cut short",
             8,
             [] {
        std::vector<uint8_t> d = kv::test::DeflateEncode(std::vector<uint8_t>(8, 9));
        d.resize(d.size() - 6);
        return d;
             }(),
             {}},
            {"Deflate damaged", 8, {0x78, 0x9C, 0xFF, 0xFF, 0xFF, 0xFF}, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // The second strip is always good: a broken strip never spoils the next one.
        const std::vector<uint8_t> second = Encode(c.nCompression, {21, 22, 23, 24});
        Page page = Open(GrayPage(4, 3, c.nCompression, 2, {c.first, second}));
        const std::vector<uint8_t> rows = kv::test::ReadAllRows(*page.pImage, 8);
        ASSERT_EQ(rows.size(), 12u) << c.szName;
        if (!c.expected.empty()) {
            EXPECT_EQ(std::vector<uint8_t>(rows.begin(), rows.begin() + 8), c.expected) << c.szName;
        }
        EXPECT_EQ(std::vector<uint8_t>(rows.begin() + 8, rows.end()), (std::vector<uint8_t>{21, 22, 23, 24}))
            << c.szName;
    }
}

TEST(TiffCodecTest, ShortStripDeliversItsRowsAndThePartOfARowItHolds)
{
    // Six bytes of a strip of two 4-pixel RGB rows (24 bytes): two whole pixels of row 0.
    const std::vector<uint8_t> data = {10, 20, 30, 40, 50, 60};
    CTinyTiff tiff;
    tiff.Page()
        .Long(kTagImageWidth, {4})
        .Long(kTagImageLength, {2})
        .Short(kTagBitsPerSample, {8, 8, 8})
        .Short(kTagSamplesPerPixel, {3})
        .Short(kTagCompression, {8})
        .Short(kTagPhotometric, {2})
        .Short(kTagPredictor, {2})
        .Strips({kv::test::DeflateEncode(kv::test::Difference(data, 12, 3))});
    Page page = Open(tiff);
    CImageBuffer band(ImageRegion{4, 2, 0, 0, 4, 2});
    page.pImage->ReadRegion(band);
    std::vector<uint8_t> expected(24, 0);
    std::copy(data.begin(), data.end(), expected.begin());
    EXPECT_EQ(std::vector<uint8_t>(band.Pixels(), band.Pixels() + 24), expected);
}

TEST(TiffCodecTest, LongLzwStringsWidenCodesAndClearTheTable)
{
    // Enough varied data for 12-bit codes and at least one Clear, in one strip.
    std::vector<uint8_t> rows(64 * 400);
    std::mt19937 random(11);
    for (uint8_t& n : rows) {
        // Mostly values 0 to 2 let strings grow long, while a random byte about one time in eight
        // keeps new strings coming.
        n = static_cast<uint8_t>(random() % 8 == 0 ? random() : random() % 3);
    }
    const std::vector<uint8_t> strip = kv::test::LzwEncode(rows);
    // All 400 rows share one strip, so the 50 bands of 8 rows are cut out of a single LZW stream.
    Page page = Open(GrayPage(64, 400, 5, 400, {strip}));
    EXPECT_EQ(kv::test::ReadAllRows(*page.pImage, 8), rows);
}
