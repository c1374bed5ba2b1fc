/*
 * Puts one buffer, used either for reading or for writing, between callers and the raw calls of a
 * derived file. Read, Write, Seek and Position keep a logical position derived from the raw
 * position and the buffer counters, and pass straight through when there is no buffer. Turning
 * from reading to writing moves the raw position back over unread bytes; turning the other way
 * flushes first. The 16- and 32-bit calls add byte swapping on top, and the guard lends a file a
 * buffer and an open state for one scope.
 */
#include "imaging/UnifiedFile.h"

#include "imaging/ImageException.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace kv::imaging {
namespace {

void Swap16(uint16_t* pValues, size_t nCount)
{
    for (size_t i = 0; i < nCount; ++i) {
        pValues[i] = static_cast<uint16_t>((pValues[i] >> 8) | (pValues[i] << 8));
    }
}

void Swap32(uint32_t* pValues, size_t nCount)
{
    for (size_t i = 0; i < nCount; ++i) {
        pValues[i] = __builtin_bswap32(pValues[i]);
    }
}

}  // namespace

size_t CUnifiedFile::CopyName(char* szDest, size_t nDestSize) const
{
    const std::string strName = Name();
    if (szDest != nullptr && nDestSize > 0) {
        const size_t nCopy = std::min(strName.size(), nDestSize - 1);
        std::memcpy(szDest, strName.data(), nCopy);
        szDest[nCopy] = '\0';
    }
    // The full length is returned even when the copy was cut: "abc" into 3 bytes stores "ab" and
    // answers 4, so a caller can pass null first to learn the size.
    return strName.size() + 1;
}

void CUnifiedFile::DropBuffer()
{
    m_nBufMode = kBufferReading;
    // With both counters at capacity nothing is left to read, so the next Read goes to the file,
    // and Position equals the raw position because the two cancel out.
    m_nBufValid = m_nBufPos = m_nBufCapacity;
    m_bBufFilled = false;
}

void CUnifiedFile::SetBuffer(int64_t nSize)
{
    Flush();
    if (!m_buffer.Empty() && m_nBufMode == kBufferReading && m_bBufFilled && m_nBufPos < m_nBufValid) {
        // Put the raw position back where the reader stands, so dropping the buffer keeps it.
        RawSeek(-static_cast<int64_t>(m_nBufValid - m_nBufPos), SeekOrigin::Current);
    }
    m_buffer.Free();
    m_nBufValid = m_nBufPos = m_nBufCapacity = 0;
    m_nBufMode = kBufferReading;
    if (nSize == -1) {
        nSize = std::max<int64_t>(Size(), 16384);
    }
    if (nSize < 1) {
        return;
    }
    size_t nWant = static_cast<size_t>(std::min<int64_t>(nSize, static_cast<int64_t>(kMaxBlockBytes)));
    // Each failed try halves the size until one of 1024 or less has failed too: 3000, 1500, 750.
    for (;;) {
        m_buffer = CLibraryBlock::Alloc(nWant, false);
        if (!m_buffer.Empty() || nWant <= 1024) {
            break;
        }
        nWant /= 2;
    }
    if (m_buffer.Empty()) {
        throw std::bad_alloc();
    }
    m_nBufCapacity = m_buffer.Size();
    DropBuffer();
}

void CUnifiedFile::Flush()
{
    if (!m_buffer.Empty() && m_nBufMode == kBufferWriting && m_nBufPos > 0) {
        const size_t nPending = m_nBufPos;
        // Cleared first, so that when RawWrite throws, a later Flush does not write the same bytes
        // again.
        m_nBufPos = 0;
        RawWrite(m_buffer.Data(), nPending);
    }
}

int64_t CUnifiedFile::Position()
{
    if (m_buffer.Empty()) {
        return RawPosition();
    }
    if (m_nBufMode == kBufferReading) {
        // The raw position stands at the end of the buffered bytes: raw 4096 with 4096 valid and
        // 100 consumed is logical 100.
        return RawPosition() - static_cast<int64_t>(m_nBufValid) + static_cast<int64_t>(m_nBufPos);
    }
    return RawPosition() + static_cast<int64_t>(m_nBufPos);
}

int64_t CUnifiedFile::Seek(int64_t nOffset, SeekOrigin eOrigin)
{
    if (m_buffer.Empty()) {
        return RawSeek(nOffset, eOrigin);
    }
    if (eOrigin != SeekOrigin::Begin && eOrigin != SeekOrigin::End && eOrigin != SeekOrigin::Current) {
        throw CImageFileException(CImageFileException::genericException);
    }
    const int64_t nHere = Position();
    if (eOrigin == SeekOrigin::Begin && nOffset == nHere) {
        return nHere;
    }
    if (m_nBufMode == kBufferReading && eOrigin != SeekOrigin::End) {
        const int64_t nTarget = eOrigin == SeekOrigin::Begin ? nOffset : nHere + nOffset;
        const int64_t nRaw = RawPosition();
        const int64_t nBufStart = nRaw - static_cast<int64_t>(m_nBufValid);
        // Within the buffered range only m_nBufPos moves: with raw 4096 and 1024 valid, targets
        // 3072 to 4096 need no raw seek. m_bBufFilled is tested because after DropBuffer the
        // counters describe no real bytes.
        if (m_bBufFilled && nTarget >= nBufStart && nTarget <= nRaw) {
            m_nBufPos = static_cast<size_t>(nTarget - nBufStart);
            return nTarget;
        }
        RawSeek(nTarget, SeekOrigin::Begin);
        DropBuffer();
        return Position();
    }
    // Pending bytes go out before the raw seek; otherwise they would land at the new place, and a
    // seek from End would miss the length they add.
    Flush();
    if (eOrigin == SeekOrigin::Current) {
        // The raw position differs from the logical one while a buffer is in use.
        RawSeek(nHere + nOffset, SeekOrigin::Begin);
    } else {
        RawSeek(nOffset, eOrigin);
    }
    if (m_nBufMode == kBufferReading) {
        DropBuffer();
    }
    return Position();
}

size_t CUnifiedFile::Read(void* pBuffer, size_t nCount)
{
    if (m_buffer.Empty()) {
        return RawRead(pBuffer, nCount);
    }
    if (m_nBufMode == kBufferWriting) {
        Flush();
        m_nBufMode = kBufferReading;
        DropBuffer();
    }
    auto* pDest = static_cast<uint8_t*>(pBuffer);
    size_t nDone = 0;
    while (nDone < nCount) {
        if (m_nBufPos >= m_nBufValid) {
            const size_t nRefill = m_nBufValid;
            const size_t nRest = nCount - nDone;
            // A request larger than a refill goes straight into the caller's memory. The buffer is
            // used up at this point, so Position stays right.
            if (nRest > nRefill) {
                // The buffer no longer holds the bytes just before the raw position.
                m_bBufFilled = false;
                return nDone + RawRead(pDest + nDone, nRest);
            }
            const size_t nGot = RawRead(m_buffer.Data(), nRefill);
            m_nBufValid = nGot;
            m_nBufPos = 0;
            m_bBufFilled = true;
            if (nGot == 0) {
                return nDone;
            }
        }
        const size_t nCopy = std::min(nCount - nDone, m_nBufValid - m_nBufPos);
        std::memcpy(pDest + nDone, m_buffer.Data() + m_nBufPos, nCopy);
        m_nBufPos += nCopy;
        nDone += nCopy;
    }
    return nDone;
}

size_t CUnifiedFile::Write(const void* pBuffer, size_t nCount)
{
    if (m_buffer.Empty()) {
        return RawWrite(pBuffer, nCount);
    }
    if (m_nBufMode == kBufferReading) {
        // The raw position is ahead of the reader by the unread bytes; without this step back the
        // write would land too far on.
        if (m_bBufFilled && m_nBufPos < m_nBufValid) {
            RawSeek(-static_cast<int64_t>(m_nBufValid - m_nBufPos), SeekOrigin::Current);
        }
        m_nBufMode = kBufferWriting;
        m_bBufFilled = false;
        m_nBufPos = 0;
        m_nBufValid = 0;
    }
    const auto* pSource = static_cast<const uint8_t*>(pBuffer);
    // A large write may bypass the buffer only when nothing is pending, or it would overtake
    // earlier bytes.
    if (nCount > m_nBufCapacity && m_nBufPos == 0) {
        return RawWrite(pSource, nCount);
    }
    size_t nDone = 0;
    while (nDone < nCount) {
        const size_t nCopy = std::min(nCount - nDone, m_nBufCapacity - m_nBufPos);
        std::memcpy(m_buffer.Data() + m_nBufPos, pSource + nDone, nCopy);
        m_nBufPos += nCopy;
        nDone += nCopy;
        if (m_nBufPos == m_nBufCapacity) {
            Flush();
        }
    }
    return nCount;
}

size_t CUnifiedFile::Read16(uint16_t* pValues, size_t nCount)
{
    // An odd byte at the end of the file is neither counted nor swapped: 7 bytes read give 3
    // values.
    const size_t nValues = Read(pValues, nCount * 2) / 2;
    if (NeedsSwap()) {
        Swap16(pValues, nValues);
    }
    return nValues;
}

size_t CUnifiedFile::Read32(uint32_t* pValues, size_t nCount)
{
    const size_t nValues = Read(pValues, nCount * 4) / 4;
    if (NeedsSwap()) {
        Swap32(pValues, nValues);
    }
    return nValues;
}

size_t CUnifiedFile::Write16(uint16_t* pValues, size_t nCount, bool bLeaveSwapped)
{
    if (!NeedsSwap()) {
        return Write(pValues, nCount * 2) / 2;
    }
    // Swapping in place needs no second array but alters the caller's values, so unless told
    // otherwise both the normal and the throwing path swap them back.
    Swap16(pValues, nCount);
    size_t nWritten = 0;
    try {
        nWritten = Write(pValues, nCount * 2) / 2;
    } catch (...) {
        if (!bLeaveSwapped) {
            Swap16(pValues, nCount);
        }
        throw;
    }
    if (!bLeaveSwapped) {
        Swap16(pValues, nCount);
    }
    return nWritten;
}

size_t CUnifiedFile::Write32(uint32_t* pValues, size_t nCount, bool bLeaveSwapped)
{
    if (!NeedsSwap()) {
        return Write(pValues, nCount * 4) / 4;
    }
    Swap32(pValues, nCount);
    size_t nWritten = 0;
    try {
        nWritten = Write(pValues, nCount * 4) / 4;
    } catch (...) {
        if (!bLeaveSwapped) {
            Swap32(pValues, nCount);
        }
        throw;
    }
    if (!bLeaveSwapped) {
        Swap32(pValues, nCount);
    }
    return nWritten;
}

CFileStateGuard::CFileStateGuard(CUnifiedFile& file, bool bBuffer) : m_file(file)
{
    if (bBuffer && !m_file.IsBuffered()) {
        m_file.SetBuffer(kReaderBufferSize);
        m_bBuffered = true;
    }
    if (!m_file.IsOpen()) {
        try {
            m_file.Open(OpenMode::Read);
        } catch (...) {
            // The destructor does not run for an object whose constructor threw, so the lent
            // buffer is taken back here.
            if (m_bBuffered) {
                m_file.SetBuffer(0);
            }
            throw;
        }
        m_bOpened = true;
    }
}

CFileStateGuard::~CFileStateGuard()
{
    try {
        // Done before Close, since SetBuffer may still have to write pending bytes or seek in the
        // file.
        if (m_bBuffered) {
            m_file.SetBuffer(0);
        }
        if (m_bOpened) {
            m_file.Close();
        }
    } catch (...) {
        // Restoring must not turn a reader's failure into a second one.
    }
}

}  // namespace kv::imaging
