/*
 * Provides byte streams over a memory block and over a window of a file, with functions to open
 * and clone streams and to transfer 16-bit words. Both stream kinds keep a cursor between
 * m_pMemStart and m_pMemEnd, so one set of Mem helpers serves them. A window shows file data only
 * after LoadWindow, and its changes reach the file only through StreamFlush. Reads and writes that
 * hit the end come back short or as -1, while bad seeks and skips go through JpegFail.
 */
#include "imaging/jpeg/CodecStream.h"

#include "imaging/jpeg/JpegErrors.h"

#include <bit>
#include <cstring>
#include <new>

namespace kv::jpeg {

// On a little-endian host both flags become 1, which makes ReadWord and WriteWord put the high
// byte first.
CodecStream::CodecStream(StreamKind nKind, OpenMode eMode)
    : m_nKind(nKind), m_eMode(eMode), m_nHostOrder(std::endian::native == std::endian::little ? 1 : 0),
      m_nSwap(m_nHostOrder != 0 ? 1 : 0)
{ }

// ---- memory ----------------------------------------------------------------------------

CMemoryStream::CMemoryStream(uint8_t* pBlock, int32_t nLength) : CodecStream(StreamKind::Memory, OpenMode::ReadWrite)
{
    // The block is used in place, not copied, so it has to stay alive as long as the stream uses
    // it.
    m_pMemStart = pBlock;
    m_nMemLength = nLength;
    m_pMemEnd = pBlock + nLength;
    m_pCurrent = pBlock;
}

namespace {

// A stream made with new (std::nothrow): failing to make it fails with 10003.
CodecStreamPtr Created(CodecStream* pStream)
{
    if (pStream == nullptr)
        JpegFail(kJpegErrNoMemory);
    return CodecStreamPtr(pStream);
}

// Memory and window streams share these: the data is [m_pMemStart, m_pMemEnd).
int MemGetc(CodecStream& s)
{
    if (s.m_pCurrent >= s.m_pMemEnd)
        return -1;
    // The byte is unsigned, so data gives 0 to 255 and cannot be mistaken for the -1 at the end.
    return *s.m_pCurrent++;
}

// The block never grows: when it is full the answer is -1 and neither the cursor nor the byte
// count moves.
int MemPutc(CodecStream& s, int nByte)
{
    if (s.m_pCurrent >= s.m_pMemEnd)
        return -1;
    *s.m_pCurrent++ = static_cast<uint8_t>(nByte);
    ++s.m_nBytesWritten;
    return nByte & 0xFF;
}

// With 10 bytes left, a request for 16 gives 10; a negative request gives 0.
int32_t MemRead(CodecStream& s, uint8_t*& pBuffer, int32_t n)
{
    const int32_t nLeft = static_cast<int32_t>(s.m_pMemEnd - s.m_pCurrent);
    if (n > nLeft)
        n = nLeft;
    if (n < 0)
        n = 0;
    // A null pBuffer asks for access without a copy: it is pointed at the stream's own bytes,
    // which later writes or a newly loaded window will change. The cursor advances either way.
    if (pBuffer == nullptr)
        pBuffer = s.m_pCurrent;
    else if (n > 0)
        std::memcpy(pBuffer, s.m_pCurrent, static_cast<size_t>(n));
    s.m_pCurrent += n;
    return n;
}

int32_t MemWrite(CodecStream& s, const uint8_t* pBuffer, int32_t n)
{
    const int32_t nLeft = static_cast<int32_t>(s.m_pMemEnd - s.m_pCurrent);
    if (n > nLeft)
        n = nLeft;
    if (n <= 0)
        return 0;
    // The source may lie inside the same block, for example at a pointer MemRead handed out, so
    // overlap must be allowed.
    std::memmove(s.m_pCurrent, pBuffer, static_cast<size_t>(n));
    s.m_pCurrent += n;
    s.m_nBytesWritten += n;
    return n;
}

// Cuts n bytes off the front for good. With length 100, skipping 20 leaves length 80 and puts the
// cursor on the new first byte, which is now position 0; m_pMemEnd stays put. Skipping the full
// length leaves an empty stream.
int MemSkip(CodecStream& s, int32_t n)
{
    if (n < 0 || n > s.m_nMemLength)
        return JpegFail(kJpegErrCannotShrink), -1;
    s.m_pMemStart += n;
    s.m_nMemLength -= n;
    s.m_pCurrent = s.m_pMemStart;
    s.m_nDataStart += n;
    return 0;
}

}  // namespace

int CMemoryStream::StreamGetc()
{
    return MemGetc(*this);
}
int CMemoryStream::StreamPutc(int nByte)
{
    return MemPutc(*this, nByte);
}
int32_t CMemoryStream::StreamRead(uint8_t*& pBuffer, int32_t n)
{
    return MemRead(*this, pBuffer, n);
}
int32_t CMemoryStream::StreamWrite(const uint8_t* pBuffer, int32_t n)
{
    return MemWrite(*this, pBuffer, n);
}

int CMemoryStream::StreamSeek(int32_t nOffset, SeekOrigin eOrigin)
{
    // Positions lie inside the data: 0 .. length - 1 from the start.
    int64_t nTarget = -1;
    switch (eOrigin) {
    case SeekOrigin::Begin: nTarget = nOffset; break;
    case SeekOrigin::Current: nTarget = static_cast<int64_t>(m_pCurrent - m_pMemStart) + nOffset; break;
    // Offset 0 means the last byte, not the place after it: with length 100 it gives 99. A
    // positive offset leaves nTarget at -1 and is refused below.
    case SeekOrigin::End:
        if (nOffset <= 0)
            nTarget = static_cast<int64_t>(m_nMemLength) - 1 + nOffset;
        break;
    default: break;
    }
    // An empty stream refuses every seek, even to 0.
    if (nTarget < 0 || nTarget >= m_nMemLength)
        return JpegFail(kJpegErrCannotSeek), -1;
    m_pCurrent = m_pMemStart + nTarget;
    return 0;
}

int CMemoryStream::StreamFlush()
{
    return 0;
}

// The requested length is ignored; only the cursor goes back to the start, and the data and its
// length stay.
int CMemoryStream::StreamSetLength(int32_t /*n*/)
{
    m_pCurrent = m_pMemStart;
    return 0;
}

int CMemoryStream::StreamSkip(int32_t n)
{
    return MemSkip(*this, n);
}
int32_t CMemoryStream::StreamLength()
{
    return m_nMemLength;
}
int32_t CMemoryStream::StreamTell()
{
    return static_cast<int32_t>(m_pCurrent - m_pMemStart);
}

// ---- window ----------------------------------------------------------------------------

CWindowStream::CWindowStream(CStdFileStream& parent, uint8_t* pBuffer, int32_t nCapacity,
                             std::unique_ptr<uint8_t[]> pOwned)
    : CodecStream(StreamKind::Window, parent.m_eMode), m_parent(parent), m_pOwnedBuffer(std::move(pOwned)),
      m_pBuffer(pBuffer), m_nCapacity(nCapacity)
{
    // Words must be read in the same byte order through the window as through its parent.
    m_nHostOrder = parent.m_nHostOrder;
    m_nSwap = parent.m_nSwap;
    m_pMemStart = m_pBuffer;
    m_nMemLength = nCapacity;
    m_pMemEnd = m_pBuffer + nCapacity;
    m_pCurrent = m_pBuffer;
}

int CWindowStream::StreamGetc()
{
    return MemGetc(*this);
}
int CWindowStream::StreamPutc(int nByte)
{
    return MemPutc(*this, nByte);
}
int32_t CWindowStream::StreamRead(uint8_t*& pBuffer, int32_t n)
{
    return MemRead(*this, pBuffer, n);
}
int32_t CWindowStream::StreamWrite(const uint8_t* pBuffer, int32_t n)
{
    return MemWrite(*this, pBuffer, n);
}

// From Begin the offset is a file position, not a window position. With a window of 1000 bytes at
// 4096, seeking to 5000 lands on byte 904, and 5096 is refused. A seek does not load another
// window, so LoadWindow has to come first.
int CWindowStream::StreamSeek(int32_t nOffset, SeekOrigin eOrigin)
{
    int64_t nTarget = -1;
    switch (eOrigin) {
    case SeekOrigin::Begin:
        nTarget = static_cast<int64_t>(nOffset) - (m_nWindowOffset < 0 ? 0 : m_nWindowOffset);
        break;
    case SeekOrigin::Current: nTarget = static_cast<int64_t>(m_pCurrent - m_pMemStart) + nOffset; break;
    case SeekOrigin::End: return JpegFail(kJpegErrNotImplemented), -1;
    default: break;
    }
    if (nTarget < 0 || nTarget >= m_nMemLength)
        return JpegFail(kJpegErrCannotSeek), -1;
    m_pCurrent = m_pMemStart + nTarget;
    return 0;
}

// Has nothing to do for a read-only stream or before a window is loaded, which a negative
// m_nWindowOffset marks. Otherwise all m_nMemLength bytes go back, changed or not.
int CWindowStream::StreamFlush()
{
    if (m_eMode == OpenMode::Read || m_nWindowOffset < 0)
        return 0;
    // The parent has a single position that other users may have moved, so it is set before each
    // write.
    if (m_parent.StreamSeek(m_nWindowOffset, SeekOrigin::Begin) != 0)
        return -1;
    if (m_parent.StreamWrite(m_pMemStart, m_nMemLength) != m_nMemLength)
        return JpegFail(kJpegErrCannotFlush), -1;
    return 0;
}

int CWindowStream::StreamSetLength(int32_t n)
{
    return m_parent.StreamSetLength(n);
}
int CWindowStream::StreamSkip(int32_t n)
{
    return MemSkip(*this, n);
}
// Length refers to the whole file, as StreamSetLength does, not to the window.
int32_t CWindowStream::StreamLength()
{
    return m_parent.StreamLength();
}

// Answers a file position: the cursor at byte 10 of a window loaded at 4096 gives 4106.
int32_t CWindowStream::StreamTell()
{
    return static_cast<int32_t>(m_pCurrent - m_pMemStart) + (m_nWindowOffset < 0 ? 0 : m_nWindowOffset);
}

// Moves the window without writing the old contents back, so a writer has to call StreamFlush
// first. The range check precedes any change, so a request it refuses leaves the current window as
// it was.
bool CWindowStream::LoadWindow(int32_t nOffset, int32_t nLength)
{
    if (nLength < 0 || nLength > m_nCapacity || nOffset < 0)
        return false;
    // MemSkip may have moved the start forward, so it returns to the beginning of the buffer.
    m_pMemStart = m_pBuffer;
    m_pCurrent = m_pBuffer;
    m_nWindowOffset = nOffset;
    m_nMemLength = nLength;
    m_pMemEnd = m_pBuffer + nLength;
    // When only writing, the file is not read; bytes the caller leaves alone are zero.
    if (m_eMode == OpenMode::Write) {
        std::memset(m_pBuffer, 0, static_cast<size_t>(nLength));
        return true;
    }
    if (m_parent.StreamSeek(nOffset, SeekOrigin::Begin) != 0)
        return false;
    uint8_t* pTarget = m_pBuffer;
    int32_t nGot = m_parent.StreamRead(pTarget, nLength);
    if (nGot < 0)
        nGot = 0;
    // A short read near the file's end still succeeds: if 600 of 1000 bytes arrive, the other 400
    // become zero rather than keeping the previous window's data.
    if (nGot < nLength)
        std::memset(m_pBuffer + nGot, 0, static_cast<size_t>(nLength - nGot));
    return true;
}

// ---- creation --------------------------------------------------------------------------

CodecStreamPtr OpenMemoryStream(uint8_t* pBlock, int32_t nLength)
{
    // A null block is accepted with length 0 and makes an empty stream.
    if ((pBlock == nullptr && nLength != 0) || nLength < 0)
        JpegFail(kJpegErrStream);
    return Created(new (std::nothrow) CMemoryStream(pBlock, nLength));
}

// Only a CStdFileStream can be the parent. The caller keeps ownership of the buffer, which must
// outlive the stream's use of it.
CodecStreamPtr OpenWindowStream(CodecStream& parent, std::span<uint8_t> buffer)
{
    auto* pParent = dynamic_cast<CStdFileStream*>(&parent);
    if (pParent == nullptr || buffer.size() > INT32_MAX)
        JpegFail(kJpegErrStream);
    return Created(new (std::nothrow)
                       CWindowStream(*pParent, buffer.data(), static_cast<int32_t>(buffer.size()), nullptr));
}

CodecStreamPtr OpenWindowStream(CodecStream& parent, int32_t nCapacity)
{
    auto* pParent = dynamic_cast<CStdFileStream*>(&parent);
    if (pParent == nullptr || nCapacity < 0)
        JpegFail(kJpegErrStream);
    // Widening before the addition keeps the largest capacity from overflowing.
    std::unique_ptr<uint8_t[]> pOwned(new (std::nothrow) uint8_t[static_cast<size_t>(nCapacity) + 1]);
    if (!pOwned)
        JpegFail(kJpegErrNoMemory);
    // Fetched before the call, since pOwned may already be moved from when the other arguments are
    // evaluated.
    uint8_t* pBuffer = pOwned.get();
    return Created(new (std::nothrow) CWindowStream(*pParent, pBuffer, nCapacity, std::move(pOwned)));
}

// A memory clone shares the block's bytes, without any front part already skipped, and starts at
// position 0. A file clone opens the file again by name and so has its own position. The last path
// has no return and relies on JpegFail not coming back.
CodecStreamPtr CloneStream(CodecStream& stream)
{
    if (auto* pMemory = dynamic_cast<CMemoryStream*>(&stream))
        return OpenMemoryStream(pMemory->m_pMemStart, pMemory->m_nMemLength);
    if (auto* pFile = dynamic_cast<CStdFileStream*>(&stream)) {
        // Reopening for writing must not truncate the data that both streams share.
        const char* pszMode = pFile->m_eMode == OpenMode::Read ? "rb" : "r+b";
        std::FILE* pClone = std::fopen(pFile->Name().c_str(), pszMode);
        if (pClone == nullptr)
            JpegFail(kJpegErrCannotOpen);
        CodecStreamPtr pStream(new (std::nothrow) CStdFileStream(pClone, pFile->Name(), pFile->m_eMode, false));
        if (!pStream) {
            // No stream has taken over the handle yet, so it must be closed here.
            std::fclose(pClone);
            JpegFail(kJpegErrNoMemory);
        }
        return pStream;
    }
    // A stream over a CUnifiedFile has no name to open again; a window cannot be cloned.
    JpegFail(stream.m_nKind == StreamKind::File ? kJpegErrCannotOpen : kJpegErrNotImplemented);
}

// Answers 2, or -1 at the end with wValue untouched; a lone first byte is still consumed. The
// bytes FF D8 give 0xFFD8 with the swap flag set and 0xD8FF without it.
int ReadWord(CodecStream& stream, uint16_t& wValue)
{
    const int nFirst = stream.StreamGetc();
    if (nFirst < 0)
        return -1;
    const int nSecond = stream.StreamGetc();
    if (nSecond < 0)
        return -1;
    // The bytes arrive in stream order; with the swap flag set that order is big-endian.
    if (stream.m_nSwap != 0)
        wValue = static_cast<uint16_t>((nFirst << 8) | nSecond);
    else
        wValue = static_cast<uint16_t>((nSecond << 8) | nFirst);
    return 2;
}

int WriteWord(CodecStream& stream, uint16_t wValue)
{
    uint8_t bytes[2];
    if (stream.m_nSwap != 0) {
        bytes[0] = static_cast<uint8_t>(wValue >> 8);
        bytes[1] = static_cast<uint8_t>(wValue);
    } else {
        bytes[0] = static_cast<uint8_t>(wValue);
        bytes[1] = static_cast<uint8_t>(wValue >> 8);
    }
    // Answers the count StreamWrite gives. A memory stream with one byte left stores the first
    // byte and answers 1, so only 2 means the whole word was written.
    return stream.StreamWrite(bytes, 2);
}

}  // namespace kv::jpeg
