// Exceptions, the message catalogue and the buffered file classes.
#include "imaging/DiskFile.h"
#include "imaging/ImageException.h"
#include "imaging/ImageMessages.h"
#include "imaging/MemoryFile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

using namespace kv::imaging;

namespace {

// A disk file that counts its raw seeks.
class CCountingDiskFile : public CDiskFile {
public:
    using CDiskFile::CDiskFile;
    // Counts, then does the real seek. Being virtual, it also sees the seeks that CDiskFile makes
    // through RawSeek itself.
    int64_t RawSeek(int64_t nOffset, SeekOrigin eOrigin) override
    {
        ++m_nRawSeeks;
        return CDiskFile::RawSeek(nOffset, eOrigin);
    }
    int m_nRawSeeks = 0;
};

// Every test gets its own empty file in /tmp, created before it runs and removed afterwards.
class DiskFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must be a writable array: mkstemp replaces the six X characters in place with the name
        // it chose.
        char szTemplate[] = "/tmp/kv_imaging_file_XXXXXX";
        // mkstemp also creates and opens the file. Only the name is wanted, so the descriptor is
        // closed at once.
        const int fd = ::mkstemp(szTemplate);
        ASSERT_GE(fd, 0);
        ::close(fd);
        m_strPath = szTemplate;
    }
    // The result is ignored, so a test may delete the file itself, as KindNameAndExistence does.
    void TearDown() override { std::remove(m_strPath.c_str()); }
    // Each byte holds its own offset modulo 256, so a value read back shows where it came from. An
    // earlier content is replaced.
    void WriteBytes(size_t nCount)
    {
        std::ofstream out(m_strPath, std::ios::binary | std::ios::trunc);
        for (size_t i = 0; i < nCount; ++i) {
            out.put(static_cast<char>(i & 0xFF));
        }
    }
    std::string ReadBack()
    {
        std::ifstream in(m_strPath, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::string m_strPath;
};

}  // namespace

TEST(ImageExceptionTest, ReportsImageErrorWhateverTheCode)
{
    const CImageException e(kImageErrByteOrder);
    EXPECT_EQ(e.Code(), -3509);
    EXPECT_EQ(e.Extra(), 0);
    EXPECT_EQ(e.ReportText(), "IMAGE ERROR");
    // Room for five characters and the terminator: the text is cut to fit, and the call still
    // returns true.
    char szShort[6];
    EXPECT_TRUE(e.GetErrorMessage(szShort, sizeof szShort));
    EXPECT_STREQ(szShort, "IMAGE");
    EXPECT_STREQ(e.what(), "IMAGE ERROR");
}

TEST(ImageExceptionTest, CatalogueCoversTheCoreCodesInUtf8)
{
    EXPECT_STREQ(ImageErrorMessage(10000), "定義されていないエラーです");
    EXPECT_STREQ(ImageErrorMessage(10024), "このＪＰＥＧファイルは正しくありません");
    EXPECT_STREQ(ImageErrorMessage(10058), "このＡＰＰマーカーは範囲外です");
    // The catalogue is continuous from 10000 to 10058; the codes just outside it, and the negative
    // exception codes, give null.
    for (int32_t n = 10000; n <= 10058; ++n) {
        ASSERT_NE(ImageErrorMessage(n), nullptr) << n;
        EXPECT_GT(std::strlen(ImageErrorMessage(n)), 0u) << n;
    }
    EXPECT_EQ(ImageErrorMessage(9999), nullptr);
    EXPECT_EQ(ImageErrorMessage(10059), nullptr);
    EXPECT_EQ(ImageErrorMessage(-3508), nullptr);
}

TEST_F(DiskFileTest, SetBufferOfFileSizeIsAtLeast16384)
{
    WriteBytes(1000);
    CDiskFile file(m_strPath);
    file.OpenExisting(OpenMode::Read);
    // -1 asks for a buffer as large as the file. 1000 bytes is below the minimum, so the capacity
    // becomes 16384; a size of 0 removes the buffer.
    file.SetBuffer(-1);
    EXPECT_TRUE(file.IsBuffered());
    EXPECT_EQ(file.BufferCapacity(), 16384u);
    file.SetBuffer(0);
    EXPECT_FALSE(file.IsBuffered());
}

TEST_F(DiskFileTest, SeekInsideTheBufferMakesNoRawSeek)
{
    WriteBytes(1000);
    CCountingDiskFile file(m_strPath);
    file.OpenExisting(OpenMode::Read);
    file.SetBuffer(16384);
    file.Seek(5, SeekOrigin::Begin);
    uint8_t bytes[10];
    ASSERT_EQ(file.Read(bytes, 10), 10u);
    EXPECT_EQ(bytes[0], 5);
    // Opening and filling the buffer may seek too, so only the change from this point counts.
    // Offset 7 is among the bytes already read, and the seek has to be answered from the buffer.
    const int nBefore = file.m_nRawSeeks;
    EXPECT_EQ(file.Seek(7, SeekOrigin::Begin), 7);
    EXPECT_EQ(file.m_nRawSeeks, nBefore);
    ASSERT_EQ(file.Read(bytes, 1), 1u);
    EXPECT_EQ(bytes[0], 7);
    EXPECT_EQ(file.Position(), 8);
}

TEST_F(DiskFileTest, WriteAfterBufferedReadLandsAtTheLogicalPosition)
{
    WriteBytes(100);
    CDiskFile file(m_strPath);
    file.OpenExisting(OpenMode::ReadWrite);
    file.SetBuffer(16384);
    uint8_t bytes[10];
    // Filling the buffer can take the system's file position well past byte 10. The write must
    // still land at 10, where the caller stopped reading.
    ASSERT_EQ(file.Read(bytes, 10), 10u);
    const uint8_t abc[3] = {'a', 'b', 'c'};
    file.Write(abc, 3);
    EXPECT_EQ(file.Position(), 13);
    // Closing comes before ReadBack so that what was written is on disk when the file is opened
    // again.
    file.Close();
    const std::string strData = ReadBack();
    ASSERT_EQ(strData.size(), 100u);
    EXPECT_EQ(strData.substr(10, 3), "abc");
    EXPECT_EQ(static_cast<uint8_t>(strData[13]), 13);
}

TEST_F(DiskFileTest, DroppingTheBufferKeepsTheReadPosition)
{
    WriteBytes(100);
    CDiskFile file(m_strPath);
    file.OpenExisting(OpenMode::Read);
    file.SetBuffer(16384);
    uint8_t bytes[4];
    ASSERT_EQ(file.Read(bytes, 4), 4u);
    // The bytes read ahead are lost with the buffer, so the file must go back to logical position
    // 4 for the next read to return byte 4.
    file.SetBuffer(0);
    EXPECT_EQ(file.Position(), 4);
    ASSERT_EQ(file.Read(bytes, 1), 1u);
    EXPECT_EQ(bytes[0], 4);
}

TEST_F(DiskFileTest, LargeReadsBypassTheBufferAndShortReadsReturnWhatExists)
{
    WriteBytes(40000);
    CDiskFile file(m_strPath);
    file.OpenExisting(OpenMode::Read);
    file.SetBuffer(16384);
    std::vector<uint8_t> data(50000);
    EXPECT_EQ(file.Read(data.data(), 3), 3u);
    // The request exceeds the buffer. Three bytes are already consumed, so 40000 - 3 = 39997
    // remain, and a read at the end returns 0 instead of throwing.
    EXPECT_EQ(file.Read(data.data(), data.size()), 39997u);
    EXPECT_EQ(data[0], 3);
    EXPECT_EQ(file.Read(data.data(), 10), 0u);
    file.Seek(39990, SeekOrigin::Begin);
    EXPECT_EQ(file.Read(data.data(), 100), 10u);
    // 39990 is 156 * 256 + 54, so the byte there is 54.
    EXPECT_EQ(data[0], static_cast<uint8_t>(39990 & 0xFF));
}

TEST_F(DiskFileTest, RawAccessWithoutOpenAndBadOriginThrowFileExceptions)
{
    CDiskFile file(m_strPath);
    uint8_t n = 0;
    try {
        file.RawRead(&n, 1);
        // Reached only if nothing was thrown; FAIL then records the failure and returns from the
        // test.
        FAIL();
    } catch (const CImageFileException& e) {
        EXPECT_EQ(e.Cause(), CImageFileException::fileNotFound);
    }
    file.OpenExisting(OpenMode::Read);
    try {
        file.Seek(0, static_cast<SeekOrigin>(7));  // an origin outside the enumeration
        FAIL();
    } catch (const CImageFileException& e) {
        EXPECT_EQ(e.Cause(), CImageFileException::genericException);
    }
    CDiskFile missing(m_strPath + ".missing");
    try {
        missing.OpenExisting(OpenMode::Read);
        FAIL();
    } catch (const CImageFileException& e) {
        EXPECT_EQ(e.Cause(), CImageFileException::fileNotFound);
        EXPECT_EQ(e.FileName(), m_strPath + ".missing");
    }
}

TEST_F(DiskFileTest, KindNameAndExistence)
{
    CDiskFile file(m_strPath);
    EXPECT_EQ(file.Kind(), kFileKindDisk);
    EXPECT_EQ(file.Name(), m_strPath);
    char szName[8];
    // The result is the full length with its terminator, 27 + 1 = 28 for this path, although the
    // buffer holds only 8 characters.
    EXPECT_EQ(file.CopyName(szName, sizeof szName), m_strPath.size() + 1);
    EXPECT_TRUE(file.Exists());
    file.Remove();
    EXPECT_FALSE(file.Exists());
}

TEST(MemoryFileTest, SeekToTheSizeIsAcceptedBeyondIsRefused)
{
    CMemoryFile file(100);
    file.Open(OpenMode::ReadWrite);
    // A position equal to the size is valid, as it is the end of the data; one past it raises
    // endOfFile.
    EXPECT_EQ(file.Seek(100, SeekOrigin::Begin), 100);
    try {
        file.Seek(101, SeekOrigin::Begin);
        FAIL();
    } catch (const CImageFileException& e) {
        EXPECT_EQ(e.Cause(), CImageFileException::endOfFile);
    }
    EXPECT_THROW(file.Seek(-1, SeekOrigin::Begin), CImageFileException);
    EXPECT_EQ(file.Seek(-10, SeekOrigin::End), 90);
    EXPECT_EQ(file.Kind(), kFileKindMemory);
    EXPECT_EQ(file.Name(), "CMemoryFile");
}

TEST(MemoryFileTest, WritesGrowReadsStopAtTheEnd)
{
    CMemoryFile file(0);
    const uint8_t data[5] = {1, 2, 3, 4, 5};
    file.Write(data, 5);
    EXPECT_EQ(file.Size(), 5);
    file.Seek(3, SeekOrigin::Begin);
    uint8_t out[8] = {};
    // Five bytes are held and reading starts at 3, so only 4 and 5 come back.
    EXPECT_EQ(file.Read(out, 8), 2u);
    EXPECT_EQ(out[0], 4);
    file.SetLength(2);
    // The read had left the position at 5; shortening to 2 pulls it back to the new end.
    EXPECT_EQ(file.Position(), 2);
    EXPECT_EQ(file.Length(), 2);
}

TEST(MemoryFileTest, WithoutDataReadsAndPositionFail)
{
    // Nothing is opened, written or attached, so there is no data block, and even asking for the
    // position throws.
    CMemoryFile file(0);
    uint8_t n = 0;
    try {
        file.Read(&n, 1);
        FAIL();
    } catch (const CImageFileException& e) {
        EXPECT_EQ(e.Cause(), CImageFileException::fileNotFound);
    }
    EXPECT_THROW(file.Position(), CImageFileException);
    EXPECT_FALSE(file.Exists());
}

TEST(MemoryFileTest, AttachedBlockIsReadInPlaceAndCopiedBeforeGrowing)
{
    uint8_t block[4] = {'M', 'M', 0x00, 0x2A};
    CMemoryFile file;
    file.Attach(block, sizeof block);
    EXPECT_EQ(file.DataPointer(), block);
    file.SetByteOrder(ByteOrder::Big);
    uint16_t values[2] = {};
    EXPECT_EQ(file.Read16(values, 2), 2u);
    // In big-endian order 0x00 0x2A is 42.
    EXPECT_EQ(values[1], 42);
    const uint8_t more[2] = {9, 9};
    // The position is 4, the end of the attached block. Two more bytes don't fit, so the data
    // moves to a block of the file's own and the caller's array stays as it was.
    file.Write(more, 2);
    EXPECT_NE(file.DataPointer(), block);
    EXPECT_EQ(file.Size(), 6);
    EXPECT_EQ(block[3], 0x2A);
}

TEST(MemoryFileTest, Read32AndWrite32FollowTheByteOrder)
{
    CMemoryFile file(0);
    file.Open(OpenMode::ReadWrite);
    file.SetByteOrder(ByteOrder::Big);
    uint32_t values[2] = {0x01020304, 0xA0B0C0D0};
    file.Write32(values, 2);
    // Without the third argument the caller's values keep their order even though the bytes
    // written are big-endian.
    EXPECT_EQ(values[0], 0x01020304u);
    EXPECT_EQ(file.DataPointer()[0], 0x01);
    EXPECT_EQ(file.DataPointer()[7], 0xD0);
    // With true the caller's array may be changed, and it is left holding the swapped value.
    file.Write32(values, 1, true);
    EXPECT_EQ(values[0], 0x04030201u);
    file.Seek(0, SeekOrigin::Begin);
    uint32_t back[2] = {};
    EXPECT_EQ(file.Read32(back, 2), 2u);
    EXPECT_EQ(back[1], 0xA0B0C0D0u);
    file.SetByteOrder(ByteOrder::Little);
    file.Seek(0, SeekOrigin::Begin);
    uint16_t half = 0;
    file.Read16(&half, 1);
    // The file starts with bytes 01 02, which read as 0x0201 in little-endian order.
    EXPECT_EQ(half, 0x0201);
}
