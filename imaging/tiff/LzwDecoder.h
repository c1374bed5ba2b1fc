// LZW as TIFF 6.0 codes it: codes of 9 to 12 bits, most significant bit first, a Clear code
// (256) that restarts the table, End of Information (257), and the code width growing one
// code early (at 511, 1023 and 2047 table entries).
//
// The fast decoder.  Each entry keeps the first eight bytes of its string, so a short string
// is one eight-byte store; a longer one is copied forwards from where it was written earlier
// in the same call, or else, as in the reference decoder (LzwReferenceDecoder.h), written
// backwards through its chain of prefixes.
#pragma once

#include "imaging/tiff/TiffStripDecoder.h"

#include <array>

namespace kv::imaging {

class CLzwDecoder final : public CStripDecoder {
public:
    CLzwDecoder(const uint8_t* pData, size_t nCount);
    size_t Decode(uint8_t* pOut, size_t nBytes) override;
    void Restart(const uint8_t* pData, size_t nCount) override;

private:
    static constexpr uint32_t kClearCode = 256;
    static constexpr uint32_t kEndCode = 257;
    static constexpr uint32_t kFirstFree = 258;
    static constexpr uint32_t kTableSize = 4096;
    // Longest string one call places by its offset: offsets are 32-bit.
    static constexpr size_t kMaxCallBytes = size_t{1} << 31;

    struct Entry {
        uint64_t nHead;    // the string's first eight bytes in memory order (all of a shorter one)
        uint32_t nOffset;  // where it was written in the current call's output, if it was
        uint16_t nLength;
        uint16_t nPrefix;  // the entry this one extends by one byte
    };

    size_t DecodePiece(uint8_t* pOut, size_t nBytes);
    void ResetTable();
    // Writes the string of nCode to p, which has room for at least eight bytes and its length.
    void WriteFromChain(uint32_t nCode, uint8_t* p) const;

    const uint8_t* m_pData;
    size_t m_nCount;
    size_t m_nBitPos = 0;
    uint32_t m_nWidth = 9;
    uint32_t m_nWidenAt = 511;
    uint32_t m_nNextFree = kFirstFree;
    int32_t m_nPrevious = -1;
    bool m_bEnded = false;
    // Entries past the 256 roots are written before they are read, so they need no clearing.
    std::array<Entry, kTableSize> m_table;
    std::array<uint8_t, kTableSize> m_last;
    // The part of a string that did not fit in the caller's bytes (and room for a wide store).
    std::array<uint8_t, kTableSize + 8> m_pending;
    size_t m_nPendingPos = 0;
    size_t m_nPendingEnd = 0;
};

}  // namespace kv::imaging
