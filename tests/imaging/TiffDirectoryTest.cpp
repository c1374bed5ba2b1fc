// The TIFF container: header, directories, entries, tag classes and the page chain.
#include "imaging/ImageException.h"
#include "imaging/tiff/TiffDirectory.h"
#include "imaging/tiff/TiffTags.h"
#include "support/tinytiff/TinyTiff.h"

#include "TestHelpers.h"

#include <gtest/gtest.h>

using namespace kv::imaging;
using kv::test::CTinyTiff;
using kv::test::MemoryFileOf;

namespace {

// Reads the directory that the file header points to. The memory file is gone when this returns,
// so the tests below work only on what the directory has taken from it. A refused file throws
// CImageException.
std::unique_ptr<CTiffDirectory> ReadFirstDirectory(const std::vector<uint8_t>& bytes)
{
    auto pFile = MemoryFileOf(bytes);
    auto pDir = std::make_unique<CTiffDirectory>();
    // Offset 0 stands for the first directory; later ones are read by passing their own offset.
    pDir->ReadDirectory(*pFile, 0);
    return pDir;
}

}  // namespace

// Writes the same page with big-endian SHORTs and little-endian LONGs and expects equal answers.
TEST(TiffDirectoryTest, ShortWidthInMMReadsLikeLongWidthInII)
{
    CTinyTiff mm(true);
    mm.Page().Short(kTagImageWidth, {1728}).Short(kTagImageLength, {100});
    CTinyTiff ii(false);
    ii.Page().Long(kTagImageWidth, {1728}).Long(kTagImageLength, {100});
    const auto pA = ReadFirstDirectory(mm.Build());
    const CTiffDirectory& a = *pA;
    const auto pB = ReadFirstDirectory(ii.Build());
    const CTiffDirectory& b = *pB;
    EXPECT_EQ(a.FileByteOrder(), ByteOrder::Big);
    EXPECT_EQ(b.FileByteOrder(), ByteOrder::Little);
    EXPECT_EQ(a.TagInt(kTagImageWidth, 1), 1728);
    EXPECT_EQ(b.TagInt(kTagImageWidth, 1), 1728);
    // The file stored this as SHORT, but the tag reports LONG: callers need not care which integer
    // type a writer chose.
    EXPECT_EQ(a.FindTag(kTagImageWidth)->StorageType(), kTiffLong);
    EXPECT_EQ(a.Version(), 42);
}

TEST(TiffDirectoryTest, InlineAndOffsetValuesInBothByteOrders)
{
    for (bool bBig : {false, true}) {
        CTinyTiff tiff(bBig);
        tiff.Page()
            .Long(kTagStripOffsets, {123456})
            .Short(kTagStripByteCounts, {10, 20, 30})
            .Short(kTagBitsPerSample, {8, 8});
        const auto pDir = ReadFirstDirectory(tiff.Build());
        CTiffDirectory& dir = *pDir;
        EXPECT_EQ(dir.TagInt(kTagStripOffsets, 1), 123456);
        EXPECT_EQ(dir.TagCountOf(kTagStripByteCounts), 3u);
        EXPECT_EQ(dir.TagInt(kTagStripByteCounts, 1), 10);
        EXPECT_EQ(dir.TagInt(kTagStripByteCounts, 3), 30);
        EXPECT_EQ(dir.TagInt(kTagBitsPerSample, 2), 8);
    }
}

TEST(TiffDirectoryTest, UndefinedTypeEntryIsDroppedAlone)
{
    CTinyTiff tiff;
    tiff.Page().Long(kTagImageWidth, {10}).Bytes(700, 7, {1, 2, 3, 4, 5, 6}).Long(kTagImageLength, {20});
    const auto pDir = ReadFirstDirectory(tiff.Build());
    CTiffDirectory& dir = *pDir;
    // EntryCount still counts what the file declares, while the tag list holds only the entries
    // that were kept.
    EXPECT_EQ(dir.EntryCount(), 3);
    EXPECT_EQ(dir.TagListLength(), 2u);
    EXPECT_EQ(dir.FindTag(700), nullptr);
    EXPECT_EQ(dir.TagInt(kTagImageLength, 1), 20);
}

TEST(TiffDirectoryTest, AsciiTagGivenAnotherTypeIsDropped)
{
    CTinyTiff tiff;
    // The numbers would spell "ABC", yet the type decides: a text tag stored as SHORT is not
    // converted, and its neighbour is still read.
    tiff.Page().Short(kTagImageDescription, {65, 66, 67}).Long(kTagImageWidth, {5});
    const auto pDir = ReadFirstDirectory(tiff.Build());
    CTiffDirectory& dir = *pDir;
    EXPECT_EQ(dir.FindTag(kTagImageDescription), nullptr);
    EXPECT_EQ(dir.TagInt(kTagImageWidth, 1), 5);
}

TEST(TiffDirectoryTest, AbsentTagsAnswerMinusOne)
{
    CTinyTiff tiff;
    tiff.Page().Long(kTagImageWidth, {5});
    auto pDir = ReadFirstDirectory(tiff.Build());
    CTiffDirectory& dir = *pDir;
    // The answer -1 alone does not prove a tag absent, since a signed tag can hold -1, as tag
    // 40001 does in the next test. FindTag tells the two apart.
    EXPECT_EQ(dir.TagInt(kTagCompression, 1), -1);
    EXPECT_FLOAT_EQ(dir.TagFloat(kTagXResolution, 1), -1.0f);
    // SetTagInt answers 0 when the tag is absent and 1 when it has changed a value.
    EXPECT_EQ(dir.SetTagInt(kTagCompression, 1, 3), 0);
    EXPECT_EQ(dir.SetTagInt(kTagImageWidth, 1, 6), 1);
    EXPECT_EQ(dir.TagInt(kTagImageWidth, 1), 6);
}

TEST(TiffDirectoryTest, RationalsAndBytes)
{
    CTinyTiff tiff;
    tiff.Page()
        .Rational(kTagXResolution, 300, 1)
        .Rational(kTagYResolution, 5, 0)
        .Ascii(kTagImageDescription, "scan")
        .Bytes(40000, 1, {0xAB})
        .Bytes(40001, kTiffSByte, {0xFF, 0x02});
    const auto pDir = ReadFirstDirectory(tiff.Build());
    CTiffDirectory& dir = *pDir;
    EXPECT_FLOAT_EQ(dir.TagFloat(kTagXResolution, 1), 300.0f);
    // A zero denominator answers 0, not infinity, and so differs from the -1 of an absent tag.
    EXPECT_FLOAT_EQ(dir.TagFloat(kTagYResolution, 1), 0.0f);
    const auto* pText = dynamic_cast<const CTiffByteTag*>(dir.FindTag(kTagImageDescription));
    ASSERT_NE(pText, nullptr);
    // The count includes the terminating zero, four letters plus one, and the string built below
    // relies on that zero to end.
    EXPECT_EQ(pText->TagCount(), 5u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(pText->Bytes().data())), "scan");
    // An unknown BYTE tag becomes a byte tag of storage ASCII; an unknown SBYTE tag an integer tag.
    EXPECT_EQ(dir.FindTag(40000)->StorageType(), kTiffAscii);
    // 0xFF is read as a signed byte, giving -1 and not 255.
    EXPECT_EQ(dir.TagInt(40001, 1), -1);
    EXPECT_EQ(dir.TagInt(40001, 2), 2);
}

TEST(TiffDirectoryTest, ChainOfThreeDirectories)
{
    CTinyTiff tiff;
    for (uint32_t n = 1; n <= 3; ++n) {
        tiff.Page().Long(kTagImageWidth, {n});
    }
    auto pFile = MemoryFileOf(tiff.Build());
    CTiffDirectory dir;
    dir.ReadDirectory(*pFile, 0);
    // Take the link before the next read, which replaces the directory's contents.
    const uint32_t a = dir.NextDirectoryOffset();
    // A link of 0 must stop the test, because reading at offset 0 would return to the first
    // directory.
    ASSERT_NE(a, 0u);
    dir.ReadDirectory(*pFile, a);
    EXPECT_EQ(dir.TagInt(kTagImageWidth, 1), 2);
    const uint32_t b = dir.NextDirectoryOffset();
    ASSERT_NE(b, 0u);
    dir.ReadDirectory(*pFile, b);
    EXPECT_EQ(dir.TagInt(kTagImageWidth, 1), 3);
    EXPECT_EQ(dir.NextDirectoryOffset(), 0u);
}

TEST(TiffDirectoryTest, BadByteOrderAndBrokenDirectoriesAreRefused)
{
    CTinyTiff tiff;
    tiff.Page().Long(kTagImageWidth, {5});
    std::vector<uint8_t> bytes = tiff.Build();
    bytes[0] = 'X';
    try {
        ReadFirstDirectory(bytes);
        // Reached only if nothing was thrown.
        FAIL();
    } catch (const CImageException& e) {
        EXPECT_EQ(e.Code(), kImageErrByteOrder);
    }
    // A directory offset beyond the file, and an entry count running past its end.
    std::vector<uint8_t> beyond = tiff.Build();
    // Bytes 4 to 7 hold the first directory's offset, low byte first, so this makes it at least
    // 0xFFF0, far past this small file.
    beyond[4] = 0xF0;
    beyond[5] = 0xFF;
    try {
        ReadFirstDirectory(beyond);
        FAIL();
    } catch (const CImageException& e) {
        EXPECT_EQ(e.Code(), kImageErrStructure);
    }
    std::vector<uint8_t> counted = tiff.Build();
    const uint32_t nDir = counted[4] | counted[5] << 8;
    // The low byte of the entry count becomes 255, which asks for 255 x 12 = 3060 bytes of
    // entries.
    counted[nDir] = 0xFF;
    EXPECT_THROW(ReadFirstDirectory(counted), CImageException);
    EXPECT_THROW(ReadFirstDirectory({'I', 'I'}), CImageException);
}

TEST(TiffDirectoryTest, ValuesBeyondTheFileDropTheEntry)
{
    CTinyTiff tiff;
    tiff.Page().Long(kTagImageWidth, {5}).Long(kTagStripOffsets, {1, 2, 3});
    std::vector<uint8_t> bytes = tiff.Build();
    // Point the StripOffsets values far past the end; make the count overflow 32 bits.
    const uint32_t nDir = bytes[4] | bytes[5] << 8;
    for (int i = 0; i < 2; ++i) {
        // A directory starts with a two-byte count, followed by 12-byte entries: tag at 0, type at
        // 2, value count at 4, value or offset at 8. Matching by tag makes the test independent of
        // entry order.
        const size_t nEntry = nDir + 2 + 12 * i;
        const uint16_t nTag = static_cast<uint16_t>(bytes[nEntry] | bytes[nEntry + 1] << 8);
        if (nTag == kTagStripOffsets) {
            // Byte 11 is the highest of the offset, so the values now seem to lie about 2 GB into
            // the file.
            bytes[nEntry + 11] = 0x7F;
        }
        if (nTag == kTagImageWidth) {
            // 0xFFFFFFFF LONGs take 17,179,869,180 bytes, a size that needs more than 32 bits to
            // compute.
            bytes[nEntry + 4] = 0xFF, bytes[nEntry + 5] = 0xFF, bytes[nEntry + 6] = 0xFF, bytes[nEntry + 7] = 0xFF;
        }
    }
    const auto pDir = ReadFirstDirectory(bytes);
    CTiffDirectory& dir = *pDir;
    // Bad values cost only their own entry; the directory is still accepted, unlike in the test of
    // broken directories.
    EXPECT_EQ(dir.FindTag(kTagStripOffsets), nullptr);
    EXPECT_EQ(dir.FindTag(kTagImageWidth), nullptr);
}

TEST(TiffDirectoryTest, PrintsTagsLineByLineToTheSink)
{
    CTinyTiff tiff;
    tiff.Page()
        .Short(kTagBitsPerSample, {8, 8, 8, 8, 8, 8, 8})
        .Rational(kTagXResolution, 3, 2)
        .Bytes(kTagIptc, 1, {0xAB, 0x01});
    const auto pDir = ReadFirstDirectory(tiff.Build());
    std::string strOut;
    const DiagnosticSink sink = [&](std::string_view strLine) { strOut.append(strLine).append("\n"); };
    ::testing::internal::CaptureStdout();
    for (const auto& pTag : pDir->Tags()) {
        pTag->Print(sink);
    }
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(strOut,
              "Tag=258(count=7) value=8 8  8  8  8  8 \n 8 \n"
              "Tag=282(count=1) value=1.500000\n"
              "Tag=33723(count=2) value=ab 1 \n");
}
