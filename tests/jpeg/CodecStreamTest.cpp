/*
 * Checks the byte streams that the JPEG codec reads from and writes to: a stream over caller
 * memory, a temporary file stream, and a window that buffers part of a file stream. The tests open
 * a stream through the factory functions, move its position, and compare return values and error
 * codes. Running out of data is reported by a return value of -1 or a short count, while a refused
 * operation raises an error that JpegErrorOf turns into a code. The temporary file tests share a
 * fixture that redirects TMPDIR.
 */
#include "imaging/jpeg/CodecStream.h"
#include "imaging/jpeg/JpegErrors.h"

#include "JpegTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>

namespace kv::jpeg {
namespace {

using test::JpegErrorOf;

// Offset n holds the value n + 1, so a byte read back tells the position it came from.
std::vector<uint8_t> TenBytes()
{
    std::vector<uint8_t> bytes(10);
    std::iota(bytes.begin(), bytes.end(), uint8_t{1});
    return bytes;
}

TEST(MemoryStream, GetcReturnsEveryByteThenEnd)
{
    auto bytes = TenBytes();
    CodecStreamPtr s = OpenMemoryStream(bytes.data(), 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(s->StreamGetc(), i + 1);
    EXPECT_EQ(s->StreamGetc(), -1);
    EXPECT_EQ(s->StreamPutc(7), -1);
}

// Ten bytes allow positions 0 to 9 as seek targets, and End with offset 0 means the last byte, not
// one past it. From position 3 a move by -4 is refused, and the following -3 landing on 0 shows
// that the refusal left the position alone.
TEST(MemoryStream, SeekStaysInsideTheData)
{
    auto bytes = TenBytes();
    CodecStreamPtr s = OpenMemoryStream(bytes.data(), 10);
    EXPECT_EQ(JpegErrorOf([&] { s->StreamSeek(10, SeekOrigin::Begin); }), kJpegErrCannotSeek);
    EXPECT_EQ(s->StreamSeek(0, SeekOrigin::End), 0);
    EXPECT_EQ(s->StreamTell(), 9);
    EXPECT_EQ(s->StreamGetc(), 10);
    EXPECT_EQ(JpegErrorOf([&] { s->StreamSeek(1, SeekOrigin::End); }), kJpegErrCannotSeek);
    EXPECT_EQ(s->StreamSeek(3, SeekOrigin::Begin), 0);
    EXPECT_EQ(JpegErrorOf([&] { s->StreamSeek(-4, SeekOrigin::Current); }), kJpegErrCannotSeek);
    EXPECT_EQ(s->StreamSeek(-3, SeekOrigin::Current), 0);
    EXPECT_EQ(s->StreamTell(), 0);
}

// A null pointer passed by reference is set to point into the stream's own memory, so nothing is
// copied. After one Getc and a read of 4 the position is 5, which leaves 5 bytes for the request
// of 20.
TEST(MemoryStream, ReadWithoutBufferHandsOutItsMemory)
{
    auto bytes = TenBytes();
    CodecStreamPtr s = OpenMemoryStream(bytes.data(), 10);
    s->StreamGetc();
    uint8_t* p = nullptr;
    EXPECT_EQ(s->StreamRead(p, 4), 4);
    EXPECT_EQ(p, bytes.data() + 1);
    EXPECT_EQ(s->StreamTell(), 5);
    uint8_t copy[20] = {};
    uint8_t* pCopy = copy;
    EXPECT_EQ(s->StreamRead(pCopy, 20), 5);  // cut to what is left
    EXPECT_EQ(copy[0], 6);
}

// Skipping moves the origin: after 4 dropped bytes the length is 6 and position 0 holds the value
// 5.
TEST(MemoryStream, SkipDropsLeadingBytes)
{
    auto bytes = TenBytes();
    CodecStreamPtr s = OpenMemoryStream(bytes.data(), 10);
    EXPECT_EQ(s->StreamSkip(4), 0);
    EXPECT_EQ(s->StreamLength(), 6);
    EXPECT_EQ(s->StreamTell(), 0);
    EXPECT_EQ(s->StreamGetc(), 5);
    EXPECT_EQ(JpegErrorOf([&] { s->StreamSkip(11); }), kJpegErrCannotShrink);
}

TEST(MemoryStream, WritesStopAtTheEndAndAreCounted)
{
    std::vector<uint8_t> bytes(4);
    CodecStreamPtr s = OpenMemoryStream(bytes.data(), 4);
    const uint8_t data[6] = {9, 8, 7, 6, 5, 4};
    EXPECT_EQ(s->StreamWrite(data, 6), 4);
    EXPECT_EQ(s->m_nBytesWritten, 4);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{9, 8, 7, 6}));
}

// The bytes 01 00 give 0x0100. The single byte left over is no full word, so the second read
// returns -1.
TEST(MemoryStream, ReadWordIsMostSignificantFirst)
{
    std::vector<uint8_t> bytes = {0x01, 0x00, 0xAB};
    CodecStreamPtr s = OpenMemoryStream(bytes.data(), 3);
    uint16_t w = 0;
    EXPECT_EQ(ReadWord(*s, w), 2);
    EXPECT_EQ(w, 0x0100);
    EXPECT_EQ(ReadWord(*s, w), -1);
}

// The clone starts at offset 0 although the original stands at 5, and reading one does not move
// the other.
TEST(MemoryStream, CloneIsIndependent)
{
    auto bytes = TenBytes();
    CodecStreamPtr s = OpenMemoryStream(bytes.data(), 10);
    s->StreamSeek(5, SeekOrigin::Begin);
    CodecStreamPtr c = CloneStream(*s);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->StreamGetc(), 1);
    EXPECT_EQ(s->StreamGetc(), 6);
}

int CountTempFiles(const std::string& strFolder)
{
    int n = 0;
    // rfind with start position 0 can only match at the front of the name, so this is a prefix
    // test.
    for (const auto& entry : std::filesystem::directory_iterator(strFolder))
        n += entry.path().filename().string().rfind("jtemp", 0) == 0 ? 1 : 0;
    return n;
}

// Temporary streams go into the folder TMPDIR names, here a fresh one.
class TempStreams : public ::testing::Test {
protected:
    // Must be declared before m_tmpdir, whose initialiser uses its path; destruction in reverse
    // order ends the override before the folder goes.
    test::CTempFolder m_folder;
    test::CTempDirOverride m_tmpdir{m_folder.Path()};
};

TEST_F(TempStreams, TwoStreamsHaveDistinctFilesRemovedOnClose)
{
    CodecStreamPtr a = OpenTempStream();
    CodecStreamPtr b = OpenTempStream();
    ASSERT_TRUE(a && b);
    auto* pA = dynamic_cast<CStdFileStream*>(a.get());
    auto* pB = dynamic_cast<CStdFileStream*>(b.get());
    EXPECT_NE(pA->Name(), pB->Name());
    EXPECT_EQ(pA->Name().rfind(m_folder.Path() + "/jtemp", 0), 0u);
    EXPECT_EQ(CountTempFiles(m_folder.Path()), 2);
    CloseStream(a);
    CloseStream(b);
    EXPECT_EQ(CountTempFiles(m_folder.Path()), 0);
}

// The length is still 5 after cloning, which would fail if the clone reopened the file in a
// truncating mode.
TEST_F(TempStreams, WritesReadBackAndCloneDoesNotTruncate)
{
    CodecStreamPtr s = OpenTempStream();
    const uint8_t data[5] = {1, 2, 3, 4, 5};
    EXPECT_EQ(s->StreamWrite(data, 5), 5);
    EXPECT_EQ(s->StreamFlush(), 0);
    EXPECT_EQ(s->StreamLength(), 5);
    CodecStreamPtr c = CloneStream(*s);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->StreamGetc(), 1);
    EXPECT_EQ(s->StreamLength(), 5);
    EXPECT_EQ(s->StreamSeek(2, SeekOrigin::Begin), 0);
    EXPECT_EQ(s->StreamGetc(), 3);
    // Unlike a memory stream, a file stream has no memory to hand out, so a null buffer is an
    // error.
    uint8_t* pNone = nullptr;
    EXPECT_EQ(JpegErrorOf([&] { s->StreamRead(pNone, 2); }), kJpegErrNoReadBuffer);
    CloseStream(c);
    EXPECT_EQ(CountTempFiles(m_folder.Path()), 1);  // the clone does not remove the file
}

TEST_F(TempStreams, OpeningInAMissingFolderFails)
{
    test::CTempDirOverride missing(m_folder.File("missing"));
    EXPECT_EQ(JpegErrorOf([&] { return OpenTempStream(); }), kJpegErrCannotOpen);
}

// Positions in a window are those of the parent. Loading 4 bytes from offset 2 covers offsets 2 to
// 5 with values 12 to 15, so seeking to 5 reads 15. A byte put into the window is looked for in
// the parent only after StreamFlush.
TEST_F(TempStreams, WindowLoadsAndFlushesPartOfItsParent)
{
    CodecStreamPtr parent = OpenTempStream();
    const uint8_t data[8] = {10, 11, 12, 13, 14, 15, 16, 17};
    parent->StreamWrite(data, 8);
    CodecStreamPtr w = OpenWindowStream(*parent, 6);
    ASSERT_TRUE(w);
    auto& window = dynamic_cast<CWindowStream&>(*w);
    EXPECT_FALSE(window.LoadWindow(0, 7));  // beyond its capacity
    ASSERT_TRUE(window.LoadWindow(2, 4));
    EXPECT_EQ(w->StreamTell(), 2);
    EXPECT_EQ(w->StreamGetc(), 12);
    EXPECT_EQ(w->StreamSeek(5, SeekOrigin::Begin), 0);
    EXPECT_EQ(w->StreamGetc(), 15);
    EXPECT_EQ(JpegErrorOf([&] { w->StreamSeek(0, SeekOrigin::End); }), kJpegErrNotImplemented);
    w->StreamSeek(2, SeekOrigin::Begin);
    w->StreamPutc(99);
    EXPECT_EQ(w->StreamFlush(), 0);
    parent->StreamSeek(2, SeekOrigin::Begin);
    EXPECT_EQ(parent->StreamGetc(), 99);
    EXPECT_EQ(JpegErrorOf([&] { return CloneStream(*w); }), kJpegErrNotImplemented);
}

TEST(WindowStream, NeedsANamedFileParent)
{
    auto bytes = TenBytes();
    CodecStreamPtr s = OpenMemoryStream(bytes.data(), 10);
    EXPECT_EQ(JpegErrorOf([&] { return OpenWindowStream(*s, 4); }), kJpegErrStream);
}

}  // namespace
}  // namespace kv::jpeg
