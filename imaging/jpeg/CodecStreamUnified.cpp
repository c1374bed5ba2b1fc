// Streams over a CUnifiedFile of the image library.
#include "imaging/UnifiedFile.h"
#include "imaging/jpeg/CodecStream.h"
#include "imaging/jpeg/JpegErrors.h"

#include <new>

namespace kv::jpeg {

// The kind is File, so the bit readers fetch bytes through StreamGetc and leave the memory
// pointers, which stay null, alone. The file is held by reference and must outlive the stream.
CUnifiedFileStream::CUnifiedFileStream(CUnifiedFile& file, OpenMode eMode)
    : CodecStream(StreamKind::File, eMode), m_file(file)
{ }

int CUnifiedFileStream::StreamGetc()
{
    uint8_t b = 0;
    return m_file.Read(&b, 1) == 1 ? b : -1;
}

int CUnifiedFileStream::StreamPutc(int nByte)
{
    // Only the low eight bits are written and answered: 0x1FF becomes 0xFF.
    const auto b = static_cast<uint8_t>(nByte);
    if (m_file.Write(&b, 1) != 1)
        return -1;
    ++m_nBytesWritten;
    return b;
}

int32_t CUnifiedFileStream::StreamRead(uint8_t*& pBuffer, int32_t n)
{
    // There is no default buffer here, and the test comes before the one on n, so a null buffer
    // throws even when nothing is asked for.
    if (pBuffer == nullptr)
        JpegFail(kJpegErrNoReadBuffer);
    if (n <= 0)
        return 0;
    return static_cast<int32_t>(m_file.Read(pBuffer, static_cast<size_t>(n)));
}

int32_t CUnifiedFileStream::StreamWrite(const uint8_t* pBuffer, int32_t n)
{
    if (n <= 0)
        return 0;
    const auto nWritten = static_cast<int32_t>(m_file.Write(pBuffer, static_cast<size_t>(n)));
    m_nBytesWritten += nWritten;
    return nWritten;
}

int CUnifiedFileStream::StreamSeek(int32_t nOffset, SeekOrigin eOrigin)
{
    switch (eOrigin) {
    // Widening to 64 bits before the addition keeps a large offset plus the data start from
    // overflowing. As with named files, only this origin counts from the data start.
    case SeekOrigin::Begin: m_file.Seek(int64_t{nOffset} + m_nDataStart, SeekOrigin::Begin); break;
    case SeekOrigin::Current: m_file.Seek(nOffset, SeekOrigin::Current); break;
    case SeekOrigin::End: m_file.Seek(nOffset, SeekOrigin::End); break;
    default: return JpegFail(kJpegErrCannotSeek), -1;
    }
    return 0;
}

int CUnifiedFileStream::StreamFlush()
{
    m_file.Flush();
    return 0;
}

int CUnifiedFileStream::StreamSetLength(int32_t n)
{
    // A length of zero or less leaves the file alone. No seek back to the data start follows,
    // unlike in the named-file stream.
    if (n > 0)
        m_file.SetLength(n);
    return 0;
}

int CUnifiedFileStream::StreamSkip(int32_t n)
{
    // Moves the start for good, so a later seek to 0 from the beginning comes back to this place.
    m_nDataStart += n;
    m_file.Seek(m_nDataStart, SeekOrigin::Begin);
    return 0;
}

int32_t CUnifiedFileStream::StreamLength()
{
    m_file.Flush();
    const int64_t nLength = m_file.Length();
    // Lengths beyond 2147483647 do not fit the result and are answered as -1.
    return nLength > INT32_MAX ? -1 : static_cast<int32_t>(nLength);
}

int32_t CUnifiedFileStream::StreamTell()
{
    const int64_t nPosition = m_file.Position();
    return nPosition > INT32_MAX ? -1 : static_cast<int32_t>(nPosition);
}

CodecStreamPtr OpenImageFileStream(CUnifiedFile& file, OpenMode eMode)
{
    CodecStreamPtr pStream(new (std::nothrow) CUnifiedFileStream(file, eMode));
    if (!pStream)
        JpegFail(kJpegErrNoMemory);
    return pStream;
}

}  // namespace kv::jpeg
