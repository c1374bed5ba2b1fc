/*
 * Turns a strip's codes into bytes in one loop: refill the bit buffer, take a code, add a table
 * entry, write the code's string. Bit position, table and previous code are kept between calls, so
 * a strip can be asked for in pieces of any size, and a string cut by a piece's end waits in
 * m_pending. Once the data end or a code is invalid, nothing more is decoded until Restart.
 */
#include "imaging/tiff/LzwReferenceDecoder.h"

#include <algorithm>
#include <cstring>

namespace kv::imaging {

CLzwReferenceDecoder::CLzwReferenceDecoder(const uint8_t* pData, size_t nCount) : m_pData(pData), m_nCount(nCount)
{
    // ResetTable leaves these 256 roots alone, so they are set only once.
    for (int i = 0; i < 256; ++i) {
        m_last[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
        m_first[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
        m_length[static_cast<size_t>(i)] = 1;
    }
    ResetTable();
}

void CLzwReferenceDecoder::Restart(const uint8_t* pData, size_t nCount)
{
    m_pData = pData;
    m_nCount = nCount;
    m_nPos = 0;
    m_nBitBuffer = 0;
    m_nBitCount = 0;
    m_bEnded = false;
    m_nPendingPos = 0;
    m_nPendingEnd = 0;
    ResetTable();
}

void CLzwReferenceDecoder::ResetTable()
{
    m_nWidth = 9;
    m_nNextFree = kFirstFree;
    m_nPrevious = -1;
}

size_t CLzwReferenceDecoder::Decode(uint8_t* pOut, size_t nBytes)
{
    size_t nDone = 0;
    // The rest of a split string goes out first; the loop runs only once it is used up, so
    // m_pending is free again there.
    if (m_nPendingPos < m_nPendingEnd) {
        const size_t nTake = std::min(nBytes, m_nPendingEnd - m_nPendingPos);
        std::memcpy(pOut, m_pending.data() + m_nPendingPos, nTake);
        m_nPendingPos += nTake;
        nDone = nTake;
    }
    // The bit reader and table state live in locals for the loop and go back at its end.
    uint64_t nBits = m_nBitBuffer;
    int nBitCount = m_nBitCount;
    size_t nPos = m_nPos;
    int nWidth = m_nWidth;
    int nNextFree = m_nNextFree;
    int nPrevious = m_nPrevious;
    while (nDone < nBytes && !m_bEnded) {
        // The unused bits are the low nBitCount bits of nBits, oldest highest. At most 11 are left
        // here, so 32 more fit.
        if (nBitCount < nWidth) {
            if (nPos + 4 <= m_nCount && nBitCount <= 32) {
                const uint8_t* p = m_pData + nPos;
                nBits = (nBits << 32) | (uint64_t{p[0]} << 24) | (uint64_t{p[1]} << 16) | (uint64_t{p[2]} << 8) | p[3];
                nBitCount += 32;
                nPos += 4;
            } else {
                while (nBitCount <= 56 && nPos < m_nCount) {
                    nBits = (nBits << 8) | m_pData[nPos++];
                    nBitCount += 8;
                }
                if (nBitCount < nWidth) {
                    m_bEnded = true;
                    break;
                }
            }
        }
        nBitCount -= nWidth;
        // With 32 bits loaded and a width of 9, nBitCount is now 23, and the shift by 23 brings
        // down the oldest nine bits.
        const int nCode = static_cast<int>((nBits >> nBitCount) & ((uint64_t{1} << nWidth) - 1));
        if (nCode == kEndCode) {
            m_bEnded = true;
            break;
        }
        if (nCode == kClearCode) {
            nWidth = 9;
            nNextFree = kFirstFree;
            nPrevious = -1;
            continue;
        }
        if (nPrevious < 0) {
            // Right after a Clear only the 256 single-byte codes exist.
            if (nCode > 255) {
                m_bEnded = true;
                break;
            }
            pOut[nDone++] = static_cast<uint8_t>(nCode);
            nPrevious = nCode;
            continue;
        }
        // A code past the table ends the strip; the code just past it is the string of the
        // previous code followed by its own first byte.
        if (nCode > nNextFree || (nCode == nNextFree && nNextFree >= kTableSize)) {
            m_bEnded = true;
            break;
        }
        // The entry is made before the string is written because nCode may be that very entry:
        // after a Clear and code 65, code 258 gets last byte 65 and length 2, and 65 65 comes out.
        if (nNextFree < kTableSize) {
            const auto nNew = static_cast<size_t>(nNextFree);
            const auto nPrev = static_cast<size_t>(nPrevious);
            m_prefix[nNew] = static_cast<uint16_t>(nPrevious);
            m_last[nNew] = nCode < nNextFree ? m_first[static_cast<size_t>(nCode)] : m_first[nPrev];
            m_first[nNew] = m_first[nPrev];
            m_length[nNew] = static_cast<uint16_t>(m_length[nPrev] + 1);
            ++nNextFree;
            // At width 9 the limit is 511, so making entry 510 moves on to 10-bit codes.
            if (nNextFree >= (1 << nWidth) - 1 && nWidth < 12) {
                ++nWidth;
            }
        }
        nPrevious = nCode;
        const size_t nLength = m_length[static_cast<size_t>(nCode)];
        if (nLength <= nBytes - nDone) {
            if (nLength == 1) {
                pOut[nDone] = static_cast<uint8_t>(nCode);
            } else {
                WriteString(nCode, pOut + nDone);
            }
            nDone += nLength;
        } else {
            // With 2 bytes of room for a 5-byte string, the caller gets bytes 0 and 1, and bytes 2
            // to 4 wait for the next call.
            WriteString(nCode, m_pending.data());
            const size_t nTake = nBytes - nDone;
            std::memcpy(pOut + nDone, m_pending.data(), nTake);
            nDone += nTake;
            m_nPendingPos = nTake;
            m_nPendingEnd = nLength;
        }
    }
    m_nBitBuffer = nBits;
    m_nBitCount = nBitCount;
    m_nPos = nPos;
    m_nWidth = nWidth;
    m_nNextFree = nNextFree;
    m_nPrevious = nPrevious;
    return nDone;
}

}  // namespace kv::imaging
