// The codec's byte stream: one interface over a temporary or named file, a block of memory, a
// CUnifiedFile of the image library, or a window onto part of another stream.
//
// The operations answer the values the codec expects: -1 at the end of the data or for a
// write that does not fit.  A position that cannot be taken, a flush that fails or a read
// without a buffer throw CImageException with a codec code (JpegErrors.h); a CUnifiedFile
// underneath throws its own file exceptions.
#pragma once

#include "imaging/FileModes.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace kv::imaging {
class CUnifiedFile;
}

namespace kv::jpeg {

using kv::imaging::CUnifiedFile;

enum class StreamKind : int32_t { File = 0, Memory = 1, Window = 2 };

using kv::imaging::OpenMode;
using kv::imaging::SeekOrigin;

class CodecStream {
public:
    CodecStream(StreamKind nKind, OpenMode eMode);
    virtual ~CodecStream() = default;
    CodecStream(const CodecStream&) = delete;
    CodecStream& operator=(const CodecStream&) = delete;

    // The following byte (0..255), or -1 at the end.
    virtual int StreamGetc() = 0;
    // Writes one byte; answers it, or -1 when it cannot be written.
    virtual int StreamPutc(int nByte) = 0;
    // Reads up to n bytes.  With pBuffer == nullptr a memory or window stream hands out a
    // pointer into its own memory instead of copying; a file stream uses its default buffer.
    virtual int32_t StreamRead(uint8_t*& pBuffer, int32_t n) = 0;
    virtual int32_t StreamWrite(const uint8_t* pBuffer, int32_t n) = 0;
    // 0; a position that cannot be taken throws 10006.
    virtual int StreamSeek(int32_t nOffset, SeekOrigin eOrigin) = 0;
    virtual int StreamFlush() = 0;
    virtual int StreamSetLength(int32_t n) = 0;
    // Moves the data start n bytes further.
    virtual int StreamSkip(int32_t n) = 0;
    virtual int32_t StreamLength() = 0;
    virtual int32_t StreamTell() = 0;

    // Memory and window streams expose their bytes so that the bit reader and the image
    // writers can work on them directly; other kinds answer false.
    bool IsMemoryBacked() const { return m_nKind != StreamKind::File; }

    StreamKind m_nKind;
    OpenMode m_eMode;
    int32_t m_nHostOrder;        // 1 on little-endian hosts
    int32_t m_nSwap;             // 16-bit values must be swapped to be big-endian
    uint64_t m_qwBitBuffer = 0;  // the entropy decoder's bit accumulator
    int32_t m_nBitCount = 0;     // valid bits in the accumulator
    bool m_bAtMarker = false;    // the fast bit reader has met a marker and supplies zeros
    int32_t m_nPadBits = 0;      // zero bits supplied at a marker or the end (the lowest held)
    int32_t m_nBytesWritten = 0;
    int32_t m_nDataStart = 0;

    // Memory and window streams: the data and the read/write position.
    uint8_t* m_pMemStart = nullptr;
    int32_t m_nMemLength = 0;
    uint8_t* m_pMemEnd = nullptr;
    uint8_t* m_pCurrent = nullptr;
};

using CodecStreamPtr = std::unique_ptr<CodecStream>;

// A named file of the standard library (temporary files, clones of them).
class CStdFileStream final : public CodecStream {
public:
    CStdFileStream(std::FILE* pFile, std::string strName, OpenMode eMode, bool bDeleteOnClose);
    ~CStdFileStream() override;

    int StreamGetc() override;
    int StreamPutc(int nByte) override;
    int32_t StreamRead(uint8_t*& pBuffer, int32_t n) override;
    int32_t StreamWrite(const uint8_t* pBuffer, int32_t n) override;
    int StreamSeek(int32_t nOffset, SeekOrigin eOrigin) override;
    int StreamFlush() override;
    int StreamSetLength(int32_t n) override;
    int StreamSkip(int32_t n) override;
    int32_t StreamLength() override;
    int32_t StreamTell() override;

    // Gives StreamRead a buffer to use when called without one.
    void SetDefaultBuffer(int32_t nSize);
    const std::string& Name() const { return m_strName; }

private:
    std::FILE* m_pFile;
    std::string m_strName;
    bool m_bDeleteOnClose;
    std::vector<uint8_t> m_vecDefaultBuffer;
};

// A block of memory that the stream does not own.
class CMemoryStream final : public CodecStream {
public:
    CMemoryStream(uint8_t* pBlock, int32_t nLength);

    int StreamGetc() override;
    int StreamPutc(int nByte) override;
    int32_t StreamRead(uint8_t*& pBuffer, int32_t n) override;
    int32_t StreamWrite(const uint8_t* pBuffer, int32_t n) override;
    int StreamSeek(int32_t nOffset, SeekOrigin eOrigin) override;
    int StreamFlush() override;
    int StreamSetLength(int32_t n) override;
    int StreamSkip(int32_t n) override;
    int32_t StreamLength() override;
    int32_t StreamTell() override;
};

// A buffered window onto part of a named-file stream.
class CWindowStream final : public CodecStream {
public:
    CWindowStream(CStdFileStream& parent, uint8_t* pBuffer, int32_t nCapacity, std::unique_ptr<uint8_t[]> pOwned);

    int StreamGetc() override;
    int StreamPutc(int nByte) override;
    int32_t StreamRead(uint8_t*& pBuffer, int32_t n) override;
    int32_t StreamWrite(const uint8_t* pBuffer, int32_t n) override;
    int StreamSeek(int32_t nOffset, SeekOrigin eOrigin) override;
    int StreamFlush() override;
    int StreamSetLength(int32_t n) override;
    int StreamSkip(int32_t n) override;
    int32_t StreamLength() override;
    int32_t StreamTell() override;

    // Loads the window over nLength bytes at nOffset of the parent; false when refused.
    bool LoadWindow(int32_t nOffset, int32_t nLength);
    int32_t WindowOffset() const { return m_nWindowOffset; }

private:
    CStdFileStream& m_parent;
    std::unique_ptr<uint8_t[]> m_pOwnedBuffer;
    uint8_t* m_pBuffer;
    int32_t m_nCapacity;
    int32_t m_nWindowOffset = -1;
};

// A CUnifiedFile of the image library, which the stream does not own.  The file's own
// exceptions pass through the operations.
class CUnifiedFileStream final : public CodecStream {
public:
    CUnifiedFileStream(CUnifiedFile& file, OpenMode eMode);

    int StreamGetc() override;
    int StreamPutc(int nByte) override;
    int32_t StreamRead(uint8_t*& pBuffer, int32_t n) override;
    int32_t StreamWrite(const uint8_t* pBuffer, int32_t n) override;
    int StreamSeek(int32_t nOffset, SeekOrigin eOrigin) override;
    int StreamFlush() override;
    int StreamSetLength(int32_t n) override;
    int StreamSkip(int32_t n) override;
    int32_t StreamLength() override;
    int32_t StreamTell() override;

private:
    CUnifiedFile& m_file;
};

// Creation.  Each answers the new stream or throws CImageException with the codec code.
CodecStreamPtr OpenMemoryStream(uint8_t* pBlock, int32_t nLength);
CodecStreamPtr OpenImageFileStream(CUnifiedFile& file, OpenMode eMode);
// A new file in the platform's temporary folder (TMPDIR when set, else /tmp), removed again
// when the stream is closed.
CodecStreamPtr OpenTempStream();
// A window over the caller's buffer (not owned), or over a buffer of its own.
CodecStreamPtr OpenWindowStream(CodecStream& parent, std::span<uint8_t> buffer);
CodecStreamPtr OpenWindowStream(CodecStream& parent, int32_t nCapacity);
CodecStreamPtr CloneStream(CodecStream& stream);
inline void CloseStream(CodecStreamPtr& pStream)
{
    pStream.reset();
}

// Two bytes, most significant first; 2, or -1 when two bytes cannot be read.
int ReadWord(CodecStream& stream, uint16_t& wValue);
int WriteWord(CodecStream& stream, uint16_t wValue);

}  // namespace kv::jpeg
