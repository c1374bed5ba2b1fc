// The plain LZW decoder (TIFF 6.0 codes, as CLzwDecoder reads them): every string written
// backwards through its chain of prefixes.  Tests and the fuzz target hold the fast decoder
// equal to it, byte for byte and piece by piece, on good and broken code streams.
#pragma once

#include "imaging/tiff/TiffStripDecoder.h"

#include <array>

namespace kv::imaging {

class CLzwReferenceDecoder final : public CStripDecoder {
public:
    CLzwReferenceDecoder(const uint8_t* pData, size_t nCount);
    size_t Decode(uint8_t* pOut, size_t nBytes) override;
    void Restart(const uint8_t* pData, size_t nCount) override;

private:
    static constexpr int kClearCode = 256;
    static constexpr int kEndCode = 257;
    static constexpr int kFirstFree = 258;
    static constexpr int kTableSize = 4096;

    void ResetTable();
    // Writes the string of a code (known to be in the table) backwards from its last byte.
    void WriteString(int nCode, uint8_t* pOut) const
    {
        uint8_t* p = pOut + m_length[static_cast<size_t>(nCode)] - 1;
        auto nAt = static_cast<size_t>(nCode);
        while (nAt > 255) {
            *p-- = m_last[nAt];
            nAt = m_prefix[nAt];
        }
        *p = static_cast<uint8_t>(nAt);
    }

    const uint8_t* m_pData;
    size_t m_nCount;
    size_t m_nPos = 0;
    uint64_t m_nBitBuffer = 0;
    int m_nBitCount = 0;
    int m_nWidth = 9;
    int m_nNextFree = kFirstFree;
    int m_nPrevious = -1;
    bool m_bEnded = false;
    // Each entry is its prefix's string followed by one byte.  Entries past the 256 roots
    // are written before they are read, so the tables need no clearing.
    std::array<uint16_t, kTableSize> m_prefix;
    std::array<uint8_t, kTableSize> m_last;
    std::array<uint8_t, kTableSize> m_first;
    std::array<uint16_t, kTableSize> m_length;
    // The part of a string that did not fit in the caller's bytes.
    std::array<uint8_t, kTableSize> m_pending;
    size_t m_nPendingPos = 0;
    size_t m_nPendingEnd = 0;
};

}  // namespace kv::imaging
