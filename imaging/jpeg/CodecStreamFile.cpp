// Named-file streams: temporary files and their clones.
#include "imaging/jpeg/CodecStream.h"
#include "imaging/jpeg/JpegErrors.h"
#include "platform/Environment.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <new>

namespace kv::jpeg {

// Takes over pFile: the destructor closes it, so the caller must not. The name serves for deletion
// and Name() and is not used to open anything.
CStdFileStream::CStdFileStream(std::FILE* pFile, std::string strName, OpenMode eMode, bool bDeleteOnClose)
    : CodecStream(StreamKind::File, eMode), m_pFile(pFile), m_strName(std::move(strName)),
      m_bDeleteOnClose(bDeleteOnClose)
{ }

CStdFileStream::~CStdFileStream()
{
    // The stream is closed first, which writes out what stdio still buffers, and the name is
    // removed afterwards.
    if (m_pFile != nullptr)
        std::fclose(m_pFile);
    if (m_bDeleteOnClose && !m_strName.empty())
        ::unlink(m_strName.c_str());
}

// A size of zero or less leaves the buffer empty, and StreamRead without a buffer then throws.
void CStdFileStream::SetDefaultBuffer(int32_t nSize)
{
    m_vecDefaultBuffer.assign(static_cast<size_t>(nSize > 0 ? nSize : 0), 0);
}

int CStdFileStream::StreamGetc()
{
    const int nByte = std::fgetc(m_pFile);
    return nByte == EOF ? -1 : nByte;
}

int CStdFileStream::StreamPutc(int nByte)
{
    if (std::fputc(nByte & 0xFF, m_pFile) == EOF)
        return -1;
    ++m_nBytesWritten;
    return nByte & 0xFF;
}

int32_t CStdFileStream::StreamRead(uint8_t*& pBuffer, int32_t n)
{
    if (n <= 0)
        return 0;
    // pBuffer is a reference, so the caller's pointer now leads into the default buffer, whose
    // bytes last until the next such read. The request is cut to the buffer's size: asking for
    // 10000 with a buffer of 4096 reads at most 4096, so callers must go by the count returned.
    if (pBuffer == nullptr) {
        if (m_vecDefaultBuffer.empty())
            JpegFail(kJpegErrNoReadBuffer);
        pBuffer = m_vecDefaultBuffer.data();
        if (static_cast<size_t>(n) > m_vecDefaultBuffer.size())
            n = static_cast<int32_t>(m_vecDefaultBuffer.size());
    }
    return static_cast<int32_t>(std::fread(pBuffer, 1, static_cast<size_t>(n), m_pFile));
}

int32_t CStdFileStream::StreamWrite(const uint8_t* pBuffer, int32_t n)
{
    if (n <= 0)
        return 0;
    const auto nWritten = static_cast<int32_t>(std::fwrite(pBuffer, 1, static_cast<size_t>(n), m_pFile));
    m_nBytesWritten += nWritten;
    return nWritten;
}

int CStdFileStream::StreamSeek(int32_t nOffset, SeekOrigin eOrigin)
{
    int nWhence = SEEK_SET;
    long nTarget = nOffset;
    switch (eOrigin) {
    // Only offsets from the beginning count from the data start; the other two origins use the
    // file as it stands. With a data start of 100, seeking to 20 goes to file position 120, which
    // is also what StreamTell answers.
    case SeekOrigin::Begin: nTarget += m_nDataStart; break;
    case SeekOrigin::Current: nWhence = SEEK_CUR; break;
    case SeekOrigin::End: nWhence = SEEK_END; break;
    default: return JpegFail(kJpegErrCannotSeek), -1;
    }
    if (std::fseek(m_pFile, nTarget, nWhence) != 0)
        return JpegFail(kJpegErrCannotSeek), -1;
    return 0;
}

int CStdFileStream::StreamFlush()
{
    // Nothing can be pending on a stream that is only read, and standard C leaves fflush undefined
    // after input.
    if (m_eMode == OpenMode::Read)
        return 0;
    if (std::fflush(m_pFile) != 0)
        return JpegFail(kJpegErrCannotFlush), -1;
    return 0;
}

int CStdFileStream::StreamSetLength(int32_t n)
{
    if (n > 0) {
        // The file grows by writing a zero at the last wanted position: n = 1000 writes at offset
        // 999. The length counts from the start of the file, not from the data start.
        if (std::fseek(m_pFile, n - 1, SEEK_SET) != 0 || std::fputc(0, m_pFile) == EOF)
            return -1;
    }
    return std::fseek(m_pFile, m_nDataStart, SEEK_SET) == 0 ? 0 : -1;
}

int CStdFileStream::StreamSkip(int32_t n)
{
    // Skips add up: 10 and then 5 puts the data start 15 bytes beyond where it was. The position
    // moves there too.
    m_nDataStart += n;
    return std::fseek(m_pFile, m_nDataStart, SEEK_SET) == 0 ? 0 : -1;
}

int32_t CStdFileStream::StreamLength()
{
    // fstat sees only what has left the stdio buffer, so pending writes go out first. The result
    // is the whole file, skipped bytes included.
    if (m_eMode != OpenMode::Read)
        std::fflush(m_pFile);
    struct stat st { };
    if (::fstat(::fileno(m_pFile), &st) != 0 || st.st_size > INT32_MAX)
        return -1;
    return static_cast<int32_t>(st.st_size);
}

int32_t CStdFileStream::StreamTell()
{
    const long nPosition = std::ftell(m_pFile);
    return nPosition < 0 || nPosition > INT32_MAX ? -1 : static_cast<int32_t>(nPosition);
}

CodecStreamPtr OpenTempStream()
{
    // mkstemp creates the file exclusively, so no other process can slip in between naming
    // the file and opening it.
    // The folder the platform names for temporary files (TMPDIR when set).
    std::string strName = kv::platform::TempDir() + "/jtempXXXXXX";
    const int nFd = ::mkstemp(strName.data());
    if (nFd < 0)
        JpegFail(kJpegErrCannotOpen);
    // From here the FILE owns the descriptor. That is why the failure below closes nFd itself,
    // while the later one must use fclose.
    std::FILE* pFile = ::fdopen(nFd, "w+b");
    if (pFile == nullptr) {
        ::close(nFd);
        ::unlink(strName.c_str());
        JpegFail(kJpegErrCannotOpen);
    }
    CodecStreamPtr pStream(new (std::nothrow) CStdFileStream(pFile, strName, OpenMode::ReadWrite, true));
    // When the allocation fails no constructor has run, so the file is still owned here and must
    // be closed and removed by hand.
    if (!pStream) {
        std::fclose(pFile);
        ::unlink(strName.c_str());
        JpegFail(kJpegErrNoMemory);
    }
    return pStream;
}

}  // namespace kv::jpeg
