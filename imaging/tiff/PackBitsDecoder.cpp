/*
 * Expands runs in a loop that uses up the current literal or repeat count before it reads another
 * header. Both counts are members, so a run cut short by nBytes goes on in the next call. Fewer
 * than nBytes come back only when the data have run out.
 */
#include "imaging/tiff/PackBitsDecoder.h"

#include <algorithm>
#include <cstring>

namespace kv::imaging {

size_t CPackBitsDecoder::Decode(uint8_t* pOut, size_t nBytes)
{
    size_t nDone = 0;
    while (nDone < nBytes) {
        if (m_nLiteral > 0) {
            // Literal bytes beyond the data end the strip where the data do.
            const size_t nTake = std::min({m_nLiteral, nBytes - nDone, m_nCount - m_nPos});
            std::memcpy(pOut + nDone, m_pData + m_nPos, nTake);
            m_nPos += nTake;
            nDone += nTake;
            m_nLiteral -= nTake;
            // Without this, a literal run cut off by the end of the data would take zero bytes
            // forever.
            if (m_nLiteral > 0 && m_nPos == m_nCount) {
                m_nLiteral = 0;
                m_bEnded = true;
            }
            continue;
        }
        if (m_nRepeat > 0) {
            const size_t nTake = std::min(m_nRepeat, nBytes - nDone);
            std::memset(pOut + nDone, m_nByte, nTake);
            nDone += nTake;
            m_nRepeat -= nTake;
            continue;
        }
        if (m_bEnded || m_nPos >= m_nCount) {
            m_bEnded = true;
            break;
        }
        // Header 2 announces 3 literal bytes, and -3 repeats the next byte 4 times; -128 sets
        // neither count, so the loop goes on to the next header.
        const auto nHeader = static_cast<int8_t>(m_pData[m_nPos++]);
        if (nHeader >= 0) {
            m_nLiteral = static_cast<size_t>(nHeader) + 1;
        } else if (nHeader != -128) {
            if (m_nPos >= m_nCount) {
                m_bEnded = true;
                break;
            }
            m_nByte = m_pData[m_nPos++];
            m_nRepeat = static_cast<size_t>(1 - nHeader);
        }
    }
    return nDone;
}

}  // namespace kv::imaging
