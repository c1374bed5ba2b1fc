// Hostile TIFF structure: directories whose size or values cost more than the file could
// hold, pages beyond what the image model describes or beyond the page limit, and
// uncompressed strips announced too short for their rows.
#include "imaging/ImageException.h"
#include "imaging/tiff/TiffDirectory.h"
#include "imaging/tiff/TiffImageFile.h"
#include "imaging/tiff/TiffTags.h"
#include "support/tinytiff/TinyTiff.h"

#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <string>

using namespace kv::imaging;
using kv::test::CTinyTiff;
using kv::test::MemoryFileOf;

namespace {

// The library code ReadHeader raises for the bytes, 0 when the page is accepted.
int32_t HeaderError(const std::vector<uint8_t>& bytes, int64_t nMaxPixels = 0)
{
    auto pFile = MemoryFileOf(bytes);
    CTiffImageFile image;
    image.SetFileShared(true);
    if (nMaxPixels > 0) {
        image.SetMaxPagePixels(nMaxPixels);
    }
    try {
        image.ReadHeader(*pFile);
    } catch (const CImageException& e) {
        return e.Code();
    }
    return 0;
}

void Put(std::vector<uint8_t>& out, uint32_t nValue, int nBytes)
{
    for (int i = 0; i < nBytes; ++i) {
        out.push_back(static_cast<uint8_t>(nValue >> (8 * i)));
    }
}

// A little-endian 16 x 2 bilevel page with one value block of nBlock bytes that nRepeats
// extra entries (private tags of type BYTE) all point at.
std::vector<uint8_t> RepeatedValueBlock(uint32_t nBlock, uint32_t nRepeats)
{
    std::vector<uint8_t> out = {'I', 'I', 42, 0};
    Put(out, 8 + 4 + nBlock, 4);
    Put(out, 0xFF00FFF0, 4);  // the strip: two rows of two bytes
    out.resize(12 + nBlock, 0x5A);
    struct Entry {
        uint32_t nTag, nType, nCount, nValue;
    };
    std::vector<Entry> entries = {{256, 3, 1, 16}, {257, 3, 1, 2}, {259, 3, 1, 1},
                                  {262, 3, 1, 1},  {273, 4, 1, 8}, {279, 4, 1, 4}};
    for (uint32_t i = 0; i < nRepeats; ++i) {
        entries.push_back({40000 + i, 1, nBlock, 12});
    }
    Put(out, static_cast<uint32_t>(entries.size()), 2);
    for (const Entry& e : entries) {
        Put(out, e.nTag, 2);
        Put(out, e.nType, 2);
        Put(out, e.nCount, 4);
        Put(out, e.nValue, e.nType == 3 ? 2 : 4);
        if (e.nType == 3) {
            Put(out, 0, 2);
        }
    }
    Put(out, 0, 4);
    return out;
}

// A one-strip bilevel page of the given size whose strip announces all its rows (the file
// holds only the first bytes of them).
std::vector<uint8_t> BilevelOfSize(uint32_t nWidth, uint32_t nHeight)
{
    CTinyTiff tiff;
    tiff.Page()
        .Long(kTagImageWidth, {nWidth})
        .Long(kTagImageLength, {nHeight})
        .Short(kTagPhotometric, {1})
        .Long(kTagStripOffsets, {8})
        .Long(kTagStripByteCounts, {(nWidth + 7) / 8 * nHeight});
    return tiff.Build();
}

}  // namespace

TEST(TiffBoundsTest, DirectoriesOfMoreEntriesThanAnyPageNeedsAreRefused)
{
    for (const auto& [nEntries, nCode] : {std::pair<int32_t, int32_t>{kMaxDirectoryEntries, 0},
                                          std::pair<int32_t, int32_t>{kMaxDirectoryEntries + 1, kImageErrStructure}}) {
        CTinyTiff tiff;
        tiff.BilevelPage(16, 2, 1).Strips({{0xF0, 0x0F, 0x00, 0xFF}});
        // The page's own tags plus the strips' two, then private tags up to the count.
        for (int32_t i = 0; i < nEntries - 6; ++i) {
            tiff.Short(static_cast<uint16_t>(40000 + i), {1});
        }
        EXPECT_EQ(HeaderError(tiff.Build()), nCode) << nEntries << " entries";
    }
}

TEST(TiffBoundsTest, ValuesAddingUpToMoreThanTheFileAreRefused)
{
    // One 1000-byte block read once is fine; read three times it is more than the file holds
    // (12,000 entries at one block once cost gigabytes).
    EXPECT_EQ(HeaderError(RepeatedValueBlock(1000, 1)), 0);
    EXPECT_EQ(HeaderError(RepeatedValueBlock(1000, 3)), kImageErrStructure);
    EXPECT_EQ(HeaderError(RepeatedValueBlock(200, 4000)), kImageErrStructure);
}

TEST(TiffBoundsTest, PagesBeyondTheModelOrThePageLimitAreRefused)
{
    struct Case {
        uint32_t nWidth, nHeight;
        int64_t nLimit;  // 0: the default limit
        int32_t nCode;
    };
    const Case cases[] = {
        {32767, 1, 0, 0},
        {32768, 1, 0, kImageErrStructure},
        {1, 32767, 0, 0},
        {1, 32768, 0, kImageErrStructure},
        {13107200, 24, 0, kImageErrStructure},  // a Group 3 file of 1.7 KB once declared this width
        {26000, 26000, 0, kImageErrStructure},  // 676 million pixels, in a file of a few hundred bytes
        {17320, 17320, 0, 0},                   // just under 300 million
        {17321, 17321, 0, kImageErrStructure},
        {100, 100, 10000, 0},
        {100, 100, 9999, kImageErrStructure},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HeaderError(BilevelOfSize(c.nWidth, c.nHeight), c.nLimit), c.nCode)
            << c.nWidth << " x " << c.nHeight << " limit " << c.nLimit;
    }
    CTiffImageFile image;
    EXPECT_EQ(image.MaxPagePixels(), kDefaultMaxPagePixels);
    image.SetMaxPagePixels(0);
    EXPECT_EQ(image.MaxPagePixels(), kDefaultMaxPagePixels);
}

TEST(TiffBoundsTest, UncompressedStripsMustBeAnnouncedLongEnoughForTheirRows)
{
    // 16 x 5 bilevel in strips of 2 rows: 4, 4 and 2 bytes.
    struct Case {
        std::vector<uint32_t> counts;
        int32_t nCode;
    };
    const Case cases[] = {
        {{4, 4, 2}, 0},
        {{4, 4, 4}, 0},
        {{4, 4, 1}, kImageErrStructure},
        {{3, 4, 2}, kImageErrStructure},
    };
    for (const Case& c : cases) {
        CTinyTiff tiff;
        tiff.BilevelPage(16, 5, 1)
            .Short(kTagRowsPerStrip, {2})
            .Strips({std::vector<uint8_t>(12, 0xAB)}, false)
            .Long(kTagStripOffsets, {8, 12, 16})
            .Long(kTagStripByteCounts, c.counts);
        EXPECT_EQ(HeaderError(tiff.Build()), c.nCode) << c.counts[0] << " " << c.counts[2];
    }
}
