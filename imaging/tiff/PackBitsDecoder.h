// PackBits (Apple's run-length coding as TIFF uses it): a header byte n, then n + 1 literal
// bytes for n of 0 to 127, or one byte repeated 1 - n times for n of -127 to -1; -128 is
// skipped.
#pragma once

#include "imaging/tiff/TiffStripDecoder.h"

namespace kv::imaging {

class CPackBitsDecoder final : public CStripDecoder {
public:
    CPackBitsDecoder(const uint8_t* pData, size_t nCount) : m_pData(pData), m_nCount(nCount) { }
    size_t Decode(uint8_t* pOut, size_t nBytes) override;
    void Restart(const uint8_t* pData, size_t nCount) override
    {
        m_pData = pData;
        m_nCount = nCount;
        m_nPos = 0;
        m_nLiteral = 0;
        m_nRepeat = 0;
        m_bEnded = false;
    }

private:
    const uint8_t* m_pData;
    size_t m_nCount;
    size_t m_nPos = 0;
    // What is left of the run in progress: literal bytes still to copy, or repeats of m_nByte.
    size_t m_nLiteral = 0;
    size_t m_nRepeat = 0;
    uint8_t m_nByte = 0;
    bool m_bEnded = false;
};

}  // namespace kv::imaging
