#include "imaging/tiff/LzwDecoder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace kv::imaging {
namespace {

constexpr bool kLittleEndian = std::endian::native == std::endian::little;

uint64_t Load8(const uint8_t* p)
{
    uint64_t n;
    std::memcpy(&n, p, sizeof n);
    return n;
}

void Store8(uint8_t* p, uint64_t n)
{
    std::memcpy(p, &n, sizeof n);
}

uint64_t LoadBigEndian8(const uint8_t* p)
{
    const uint64_t n = Load8(p);
    if constexpr (kLittleEndian) {
        return __builtin_bswap64(n);
    } else {
        return n;
    }
}

// The first eight bytes of a string of nLength bytes followed by nByte.
uint64_t Extend(uint64_t nHead, uint32_t nLength, uint8_t nByte)
{
    if (nLength >= 8) {
        return nHead;
    }
    const uint32_t nShift = kLittleEndian ? 8 * nLength : 56 - 8 * nLength;
    return nHead | (uint64_t{nByte} << nShift);
}

uint8_t FirstByte(uint64_t nHead)
{
    return static_cast<uint8_t>(kLittleEndian ? nHead : nHead >> 56);
}

constexpr uint32_t kNoCode = std::numeric_limits<uint32_t>::max();

// The code of nWidth bits at nBitPos, read byte by byte near the end of the data; kNoCode
// where the data end before it does.
uint32_t CodeNearTheEnd(const uint8_t* pData, size_t nCount, size_t nBitPos, uint32_t nWidth)
{
    if (nBitPos + nWidth > nCount * 8) {
        return kNoCode;
    }
    const size_t nByte = nBitPos >> 3;
    uint32_t nBits = 0;
    for (size_t i = nByte; i < nByte + 3; ++i) {
        nBits = (nBits << 8) | (i < nCount ? pData[i] : 0u);
    }
    return (nBits >> (24 - (nBitPos & 7) - nWidth)) & ((1u << nWidth) - 1);
}

}  // namespace

CLzwDecoder::CLzwDecoder(const uint8_t* pData, size_t nCount) : m_pData(pData), m_nCount(nCount)
{
    for (uint32_t i = 0; i < 256; ++i) {
        m_table[i] = Entry{Extend(0, 0, static_cast<uint8_t>(i)), 0, 1, 0};
        m_last[i] = static_cast<uint8_t>(i);
    }
    ResetTable();
}

void CLzwDecoder::Restart(const uint8_t* pData, size_t nCount)
{
    m_pData = pData;
    m_nCount = nCount;
    m_nBitPos = 0;
    m_bEnded = false;
    m_nPendingPos = 0;
    m_nPendingEnd = 0;
    ResetTable();
}

void CLzwDecoder::ResetTable()
{
    m_nWidth = 9;
    m_nWidenAt = 511;
    m_nNextFree = kFirstFree;
    m_nPrevious = -1;
}

void CLzwDecoder::WriteFromChain(uint32_t nCode, uint8_t* p) const
{
    Store8(p, m_table[nCode].nHead);
    uint8_t* pLast = p + m_table[nCode].nLength - 1;
    while (m_table[nCode].nLength > 8) {
        *pLast-- = m_last[nCode];
        nCode = m_table[nCode].nPrefix;
    }
}

size_t CLzwDecoder::Decode(uint8_t* pOut, size_t nBytes)
{
    size_t nDone = 0;
    while (true) {
        if (m_nPendingPos < m_nPendingEnd) {
            const size_t nTake = std::min(nBytes - nDone, m_nPendingEnd - m_nPendingPos);
            std::memcpy(pOut + nDone, m_pending.data() + m_nPendingPos, nTake);
            m_nPendingPos += nTake;
            nDone += nTake;
        }
        if (nDone == nBytes || m_bEnded) {
            return nDone;
        }
        nDone += DecodePiece(pOut + nDone, std::min(nBytes - nDone, kMaxCallBytes));
    }
}

size_t CLzwDecoder::DecodePiece(uint8_t* pOut, size_t nBytes)
{
    // Entries made from here on extend strings written in this piece, at their offsets; the
    // next one to be made extends the string the previous piece ended with.
    uint32_t nFreshFrom = m_nNextFree + 1;
    // Codes that start before this bit are read with one eight-byte load.
    const size_t nFastEnd = m_nCount >= 8 ? (m_nCount - 7) * 8 : 0;
    const uint8_t* const pData = m_pData;
    Entry* const pTable = m_table.data();
    uint8_t* const pEnd = pOut + nBytes;
    size_t nBitPos = m_nBitPos;
    uint32_t nWidth = m_nWidth;
    uint32_t nWidenAt = m_nWidenAt;
    uint32_t nNextFree = m_nNextFree;
    int32_t nPrevious = m_nPrevious;
    uint64_t nPreviousHead = nPrevious >= 0 ? pTable[static_cast<uint32_t>(nPrevious)].nHead : 0;
    uint32_t nPreviousLength = nPrevious >= 0 ? pTable[static_cast<uint32_t>(nPrevious)].nLength : 0;
    uint32_t nPreviousAt = 0;
    uint8_t* pDest = pOut;

    // Adds the previous string and nFirst as the next entry, widening codes when due.
    auto makeEntry = [&](uint8_t nFirst) {
        if (nNextFree >= kTableSize) {
            return;
        }
        pTable[nNextFree] = Entry{Extend(nPreviousHead, nPreviousLength, nFirst), nPreviousAt,
                                  static_cast<uint16_t>(nPreviousLength + 1), static_cast<uint16_t>(nPrevious)};
        m_last[nNextFree] = nFirst;
        ++nNextFree;
        if (nNextFree >= nWidenAt) {
            ++nWidth;
            nWidenAt = nWidth < 12 ? (1u << nWidth) - 1 : std::numeric_limits<uint32_t>::max();
        }
    };
    auto setPrevious = [&](uint32_t nCode, uint64_t nHead, uint32_t nLength) {
        nPrevious = static_cast<int32_t>(nCode);
        nPreviousHead = nHead;
        nPreviousLength = nLength;
        nPreviousAt = static_cast<uint32_t>(pDest - pOut);
    };

    while (pDest < pEnd) {
        // The common codes: a string of the table (or the one just past it) after another,
        // read with one load, written with room to spare.
        while (nPrevious >= 0 && nBitPos < nFastEnd) {
            const uint32_t nCode =
                static_cast<uint32_t>((LoadBigEndian8(pData + (nBitPos >> 3)) << (nBitPos & 7)) >> (64 - nWidth));
            if (nCode > nNextFree || nCode - kClearCode < 2) {
                break;
            }
            uint64_t nHead;
            uint32_t nLength;
            uint32_t nOffset;
            if (nCode < nNextFree) {
                const Entry& entry = pTable[nCode];
                nHead = entry.nHead;
                nLength = entry.nLength;
                nOffset = entry.nOffset;
            } else {
                // The entry about to be made: the previous string and its own first byte.
                nHead = Extend(nPreviousHead, nPreviousLength, FirstByte(nPreviousHead));
                nLength = nPreviousLength + 1;
                nOffset = nPreviousAt;
            }
            const auto nRoom = static_cast<size_t>(pEnd - pDest);
            if (nLength <= 8 ? nRoom < 8 : (nLength + 8 > nRoom || nCode < nFreshFrom)) {
                break;
            }
            nBitPos += nWidth;
            makeEntry(FirstByte(nHead));
            if (nLength <= 8) {
                Store8(pDest, nHead);
            } else {
                // Copied forwards from its earlier place, at least eight bytes back (the
                // previous string, one byte shorter, lies between), so each load reads
                // bytes already final.
                const uint8_t* pFrom = pOut + nOffset;
                for (uint32_t i = 0; i < nLength; i += 8) {
                    Store8(pDest + i, Load8(pFrom + i));
                }
            }
            setPrevious(nCode, nHead, nLength);
            pDest += nLength;
        }
        if (pDest == pEnd) {
            break;
        }

        // Any other code, one at a time, with every check.
        uint32_t nCode;
        if (nBitPos < nFastEnd) {
            nCode = static_cast<uint32_t>((LoadBigEndian8(pData + (nBitPos >> 3)) << (nBitPos & 7)) >> (64 - nWidth));
        } else {
            nCode = CodeNearTheEnd(pData, m_nCount, nBitPos, nWidth);
            if (nCode == kNoCode) {
                m_bEnded = true;
                break;
            }
        }
        nBitPos += nWidth;
        if (nCode == kEndCode) {
            m_bEnded = true;
            break;
        }
        if (nCode == kClearCode) {
            nWidth = 9;
            nWidenAt = 511;
            nNextFree = kFirstFree;
            nFreshFrom = kFirstFree;
            nPrevious = -1;
            continue;
        }
        if (nPrevious < 0) {
            // Right after a Clear only the 256 single-byte codes exist.
            if (nCode > 255) {
                m_bEnded = true;
                break;
            }
            setPrevious(nCode, pTable[nCode].nHead, 1);
            *pDest++ = static_cast<uint8_t>(nCode);
            continue;
        }
        // A code past the table ends the strip; the code just past it (which the table has
        // room for, codes being at most 12 bits) is the previous string and its first byte.
        if (nCode > nNextFree) {
            m_bEnded = true;
            break;
        }
        makeEntry(FirstByte(nCode < nNextFree ? pTable[nCode].nHead : nPreviousHead));
        const Entry& entry = pTable[nCode];
        const size_t nLength = entry.nLength;
        const auto nRoom = static_cast<size_t>(pEnd - pDest);
        const uint64_t nHead = entry.nHead;
        if (nLength + 8 <= nRoom) {
            WriteFromChain(nCode, pDest);
        } else {
            WriteFromChain(nCode, m_pending.data());
            const size_t nTake = std::min(nLength, nRoom);
            std::memcpy(pDest, m_pending.data(), nTake);
            if (nTake < nLength) {
                m_nPendingPos = nTake;
                m_nPendingEnd = nLength;
            }
        }
        setPrevious(nCode, nHead, static_cast<uint32_t>(nLength));
        pDest += std::min(nLength, nRoom);
    }
    m_nBitPos = nBitPos;
    m_nWidth = nWidth;
    m_nWidenAt = nWidenAt;
    m_nNextFree = nNextFree;
    m_nPrevious = nPrevious;
    return static_cast<size_t>(pDest - pOut);
}

}  // namespace kv::imaging
