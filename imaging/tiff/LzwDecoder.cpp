#include "LzwDecoder.h"

#include <algorithm>
#include <cstring>

namespace kv::imaging {

CLzwDecoder::CLzwDecoder(const uint8_t* pData, size_t nCount) : m_pData(pData), m_nCount(nCount)
{
    for (int i = 0; i < 256; ++i) {
        m_last[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
        m_first[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
        m_length[static_cast<size_t>(i)] = 1;
    }
    ResetTable();
}

void CLzwDecoder::ResetTable()
{
    m_nWidth = 9;
    m_nNextFree = kFirstFree;
    m_nPrevious = -1;
}

int CLzwDecoder::ReadCode()
{
    if (m_nBitCount < m_nWidth) {
        while (m_nBitCount <= 56 && m_nPos < m_nCount) {
            m_nBitBuffer = (m_nBitBuffer << 8) | m_pData[m_nPos++];
            m_nBitCount += 8;
        }
        if (m_nBitCount < m_nWidth) {
            return -1;
        }
    }
    m_nBitCount -= m_nWidth;
    return static_cast<int>((m_nBitBuffer >> m_nBitCount) & ((uint64_t{1} << m_nWidth) - 1));
}

void CLzwDecoder::WriteString(int nCode, uint8_t* pOut) const
{
    uint8_t* p = pOut + m_length[static_cast<size_t>(nCode)] - 1;
    auto nAt = static_cast<size_t>(nCode);
    while (nAt > 255) {
        *p-- = m_last[nAt];
        nAt = m_prefix[nAt];
    }
    *p = static_cast<uint8_t>(nAt);
}

size_t CLzwDecoder::Decode(uint8_t* pOut, size_t nBytes)
{
    size_t nDone = 0;
    if (m_nPendingPos < m_nPendingEnd) {
        const size_t nTake = std::min(nBytes, m_nPendingEnd - m_nPendingPos);
        std::memcpy(pOut, m_pending.data() + m_nPendingPos, nTake);
        m_nPendingPos += nTake;
        nDone = nTake;
    }
    while (nDone < nBytes && !m_bEnded) {
        const int nCode = ReadCode();
        if (nCode < 0 || nCode == kEndCode) {
            m_bEnded = true;
            break;
        }
        if (nCode == kClearCode) {
            ResetTable();
            continue;
        }
        if (m_nPrevious < 0) {
            // Right after a Clear only the 256 single-byte codes exist.
            if (nCode > 255) {
                m_bEnded = true;
                break;
            }
            pOut[nDone++] = static_cast<uint8_t>(nCode);
            m_nPrevious = nCode;
            continue;
        }
        // A code past the table ends the strip; the code just past it is the string of the
        // previous code followed by its own first byte.
        if (nCode > m_nNextFree || (nCode == m_nNextFree && m_nNextFree >= kTableSize)) {
            m_bEnded = true;
            break;
        }
        if (m_nNextFree < kTableSize) {
            const auto nNew = static_cast<size_t>(m_nNextFree);
            const auto nPrevious = static_cast<size_t>(m_nPrevious);
            m_prefix[nNew] = static_cast<uint16_t>(m_nPrevious);
            m_last[nNew] = nCode < m_nNextFree ? m_first[static_cast<size_t>(nCode)] : m_first[nPrevious];
            m_first[nNew] = m_first[nPrevious];
            m_length[nNew] = static_cast<uint16_t>(m_length[nPrevious] + 1);
            ++m_nNextFree;
            if (m_nNextFree >= (1 << m_nWidth) - 1 && m_nWidth < 12) {
                ++m_nWidth;
            }
        }
        m_nPrevious = nCode;
        const size_t nLength = m_length[static_cast<size_t>(nCode)];
        if (nLength <= nBytes - nDone) {
            if (nLength == 1) {
                pOut[nDone] = static_cast<uint8_t>(nCode);
            } else {
                WriteString(nCode, pOut + nDone);
            }
            nDone += nLength;
        } else {
            WriteString(nCode, m_pending.data());
            const size_t nTake = nBytes - nDone;
            std::memcpy(pOut + nDone, m_pending.data(), nTake);
            nDone += nTake;
            m_nPendingPos = nTake;
            m_nPendingEnd = nLength;
        }
    }
    return nDone;
}

}  // namespace kv::imaging
