/*
 * Serves file reads, writes and seeks from one byte area, either an attached pointer or m_block,
 * with m_nSize as the logical length and m_nPosition as the cursor. A size can be set before there
 * is data; Open, Create or the first write then allocates it. Writes and SetLength get more room
 * through Grow. Shrinking only lowers m_nSize, so the block may be larger than the file.
 */
#include "imaging/MemoryFile.h"

#include "imaging/ImageException.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace kv::imaging {

CMemoryFile::CMemoryFile(size_t nInitialSize) : m_nSize(nInitialSize) { }

void CMemoryFile::RequireData() const
{
    if (!HasData()) {
        throw CImageFileException(CImageFileException::fileNotFound);
    }
}

void CMemoryFile::Grow(size_t nSize)
{
    // An attached area cannot be resized, so its bytes move to an owned block and the caller's
    // memory is no longer written. Writes that fit inside m_nSize do not come here and do change
    // the caller's bytes.
    if (m_bExternal) {
        CLibraryBlock owned = CLibraryBlock::Require(nSize, true);
        std::memcpy(owned.Data(), m_pExternal, std::min(m_nSize, nSize));
        m_block = std::move(owned);
        m_pExternal = nullptr;
        m_bExternal = false;
        return;
    }
    if (m_block.Empty()) {
        m_block = CLibraryBlock::Require(nSize, true);
        return;
    }
    if (m_block.Size() < nSize) {
        const size_t nOld = m_block.Size();
        if (!m_block.Resize(nSize)) {
            throw std::bad_alloc();
        }
        // Resize leaves the added tail uninitialized; growing from 100 to 160 clears bytes 100 to
        // 159.
        std::memset(m_block.Data() + nOld, 0, nSize - nOld);
    }
}

size_t CMemoryFile::RawRead(void* pBuffer, size_t nCount)
{
    RequireData();
    const size_t nCopy = m_nPosition < m_nSize ? std::min(nCount, m_nSize - m_nPosition) : 0;
    if (nCopy > 0) {
        std::memcpy(pBuffer, Data() + m_nPosition, nCopy);
    }
    m_nPosition += nCopy;
    return nCopy;
}

size_t CMemoryFile::RawWrite(const void* pBuffer, size_t nCount)
{
    // Tested by subtraction, because m_nPosition + nCount could wrap to a small end and pass the
    // size test below.
    if (nCount > std::numeric_limits<size_t>::max() - m_nPosition) {
        throw std::bad_alloc();
    }
    const size_t nEnd = m_nPosition + nCount;
    if (!HasData() || nEnd > m_nSize) {
        Grow(std::max(nEnd, m_nSize));
        m_nSize = std::max(nEnd, m_nSize);
    }
    if (nCount > 0) {
        std::memcpy(Data() + m_nPosition, pBuffer, nCount);
    }
    m_nPosition = nEnd;
    return nCount;
}

int64_t CMemoryFile::RawPosition()
{
    RequireData();
    return static_cast<int64_t>(m_nPosition);
}

int64_t CMemoryFile::RawSeek(int64_t nOffset, SeekOrigin eOrigin)
{
    int64_t nBase = 0;
    switch (eOrigin) {
    case SeekOrigin::Begin: nBase = 0; break;
    case SeekOrigin::End: nBase = static_cast<int64_t>(m_nSize); break;
    case SeekOrigin::Current: nBase = static_cast<int64_t>(m_nPosition); break;
    default: throw CImageFileException(CImageFileException::genericException);
    }
    const int64_t nSize = static_cast<int64_t>(m_nSize);
    // Both values are bounded by the block size, so the comparison cannot overflow.
    if (nOffset < -nBase || nOffset > nSize - nBase) {
        // The target must lie between 0 and m_nSize, the end included, so a later write cannot
        // leave a gap. With size 10 and position 4, offsets from Current run from -4 to 6.
        throw CImageFileException(CImageFileException::endOfFile);
    }
    m_nPosition = static_cast<size_t>(nBase + nOffset);
    return static_cast<int64_t>(m_nPosition);
}

void CMemoryFile::Open(OpenMode /*eMode*/)
{
    if (!HasData()) {
        m_block = CLibraryBlock::Require(m_nSize, true);
    }
    m_nPosition = 0;
    m_bOpen = true;
}

void CMemoryFile::Create()
{
    m_pExternal = nullptr;
    m_bExternal = false;
    // Unlike Open, which keeps existing data, this starts from a fresh zeroed block of the current
    // m_nSize.
    m_block = CLibraryBlock::Require(m_nSize, true);
    m_nPosition = 0;
    m_bOpen = true;
}

void CMemoryFile::Remove()
{
    m_block.Free();
    m_pExternal = nullptr;
    m_bExternal = false;
    m_nSize = 0;
    m_nPosition = 0;
}

void CMemoryFile::Close()
{
    m_nPosition = 0;
    m_bOpen = false;
}

void CMemoryFile::SetLength(int64_t nLength)
{
    if (nLength < 0) {
        throw CImageFileException(CImageFileException::badSeek);
    }
    const auto nNew = static_cast<size_t>(nLength);
    if (nNew > m_nSize || !HasData()) {
        Grow(nNew);
        if (nNew > m_nSize) {
            // An earlier shrink can leave old bytes in the block beyond m_nSize; they are cleared
            // so the added part reads as zeros.
            std::memset(Data() + m_nSize, 0, nNew - m_nSize);
        }
    }
    m_nSize = nNew;
    m_nPosition = std::min(m_nPosition, m_nSize);
}

int64_t CMemoryFile::Length()
{
    RequireData();
    return static_cast<int64_t>(m_nSize);
}

uint8_t* CMemoryFile::DataPointer()
{
    return HasData() ? Data() : nullptr;
}

uint8_t* CMemoryFile::CurrentPointer()
{
    return HasData() ? Data() + m_nPosition : nullptr;
}

void CMemoryFile::Attach(uint8_t* pData, size_t nSize)
{
    m_block.Free();
    m_pExternal = pData;
    m_bExternal = pData != nullptr;
    m_nSize = nSize;
    m_nPosition = 0;
    m_bOpen = true;
}

void CMemoryFile::Reset(size_t nSize)
{
    m_block.Free();
    m_pExternal = nullptr;
    m_bExternal = false;
    m_nSize = nSize;
    m_nPosition = 0;
}

}  // namespace kv::imaging
