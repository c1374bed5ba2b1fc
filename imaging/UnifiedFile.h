// The buffered file base of the image library, with the byte order of its multi-byte values.
#pragma once

#include "imaging/FileModes.h"
#include "imaging/LibraryBlock.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

namespace kv::imaging {

enum class ByteOrder : uint8_t { Little, Big };

constexpr ByteOrder NativeByteOrder()
{
    return std::endian::native == std::endian::little ? ByteOrder::Little : ByteOrder::Big;
}

enum FileKind : int32_t { kFileKindDisk = 3, kFileKindMemory = 4 };

// Size the readers give an unbuffered file for the duration of one header read or band: big
// enough that a page of uncompressed rows costs few system calls.
inline constexpr int64_t kReaderBufferSize = 65536;

class CUnifiedFile {
public:
    CUnifiedFile() = default;
    CUnifiedFile(const CUnifiedFile&) = delete;
    CUnifiedFile& operator=(const CUnifiedFile&) = delete;
    virtual ~CUnifiedFile() = default;

    // Raw access, below the buffer.
    virtual size_t RawRead(void* pBuffer, size_t nCount) = 0;
    virtual size_t RawWrite(const void* pBuffer, size_t nCount) = 0;
    virtual int64_t RawPosition() = 0;
    virtual int64_t RawSeek(int64_t nOffset, SeekOrigin eOrigin) = 0;

    virtual void Open(OpenMode eMode) = 0;
    virtual void OpenExisting(OpenMode eMode) = 0;
    virtual void Create() = 0;
    virtual void Remove() = 0;
    virtual void Close() = 0;
    virtual bool Exists() = 0;
    virtual int32_t Reserved() { return 0; }
    virtual int64_t Size() = 0;
    virtual int32_t Kind() const = 0;
    // Copies the name with its terminating 0 into szDest (when not null) and answers the
    // length including that 0.
    virtual size_t CopyName(char* szDest, size_t nDestSize) const;
    virtual std::string Name() const = 0;
    virtual void Rename(const std::string& strNewPath) = 0;
    // Gives the file a read/write buffer of nSize bytes; -1 means the file's size (at least
    // 16384), a size below 1 makes the file unbuffered.
    virtual void SetBuffer(int64_t nSize);
    virtual void Flush();
    virtual void SetLength(int64_t nLength) = 0;
    virtual int64_t Length() = 0;
    virtual uint8_t* DataPointer() { return nullptr; }
    virtual uint8_t* CurrentPointer() { return nullptr; }

    // Buffered access.
    int64_t Seek(int64_t nOffset, SeekOrigin eOrigin);
    int64_t Position();
    size_t Read(void* pBuffer, size_t nCount);
    size_t Write(const void* pBuffer, size_t nCount);

    // Arrays of 16- and 32-bit values in the file's byte order; answers the values moved.
    size_t Read16(uint16_t* pValues, size_t nCount);
    size_t Read32(uint32_t* pValues, size_t nCount);
    // Swaps the caller's array back after writing unless bLeaveSwapped.
    size_t Write16(uint16_t* pValues, size_t nCount, bool bLeaveSwapped = false);
    size_t Write32(uint32_t* pValues, size_t nCount, bool bLeaveSwapped = false);

    void SetByteOrder(ByteOrder eOrder) { m_eByteOrder = eOrder; }
    ByteOrder GetByteOrder() const { return m_eByteOrder; }
    bool IsBuffered() const { return !m_buffer.Empty(); }
    bool IsOpen() const { return m_bOpen; }
    size_t BufferCapacity() const { return m_nBufCapacity; }

protected:
    enum BufferMode : int32_t { kBufferReading = 1, kBufferWriting = 2 };

    bool NeedsSwap() const { return m_eByteOrder != NativeByteOrder(); }
    // Forgets buffered bytes (after the raw position changed under the buffer).
    void DropBuffer();

    ByteOrder m_eByteOrder = NativeByteOrder();
    bool m_bOpen = false;

private:
    CLibraryBlock m_buffer;
    size_t m_nBufValid = 0;
    size_t m_nBufPos = 0;
    size_t m_nBufCapacity = 0;
    bool m_bBufFilled = false;  // the valid bytes came from the file (not just the empty state)
    int32_t m_nBufMode = kBufferReading;
};

// Opens or buffers a caller's file for the duration of one reader call and restores its
// open and buffered state when it ends, whichever way.
class CFileStateGuard {
public:
    // bBuffer: also give an unbuffered file a 16384-byte buffer for the duration.
    explicit CFileStateGuard(CUnifiedFile& file, bool bBuffer = true);
    CFileStateGuard(const CFileStateGuard&) = delete;
    CFileStateGuard& operator=(const CFileStateGuard&) = delete;
    ~CFileStateGuard();

private:
    CUnifiedFile& m_file;
    bool m_bOpened = false;
    bool m_bBuffered = false;
};

}  // namespace kv::imaging
