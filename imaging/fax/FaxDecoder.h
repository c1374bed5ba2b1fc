// Decoder of one strip of T.4 one-dimensional (Modified Huffman) data with EOL codes.
//
// Rows come out with 1 for black and 0 for white.  The decoder synchronises on EOLs: each
// row ends at the EOL after it, a bad code word skips to the next EOL, and the end of the
// data reads as an EOL.
#pragma once

#include <cstddef>
#include <cstdint>

#include "FaxLookup.h"

namespace kv::imaging {

class CFaxDecoder {
public:
    // The data is the caller's and must outlive the decoder's use of it.  Skips to the
    // first EOL.  nFillOrder 2 takes each byte's bits least significant first.
    void Init(const uint8_t* pData, size_t nCount, int32_t nFillOrder);
    // Clears (nWidth + 7) / 8 bytes of pRow, decodes one coded row into it and answers the
    // pixel positions covered (the sum of all runs).
    int64_t DecodeRow(uint8_t* pRow, int32_t nWidth);
    // The same, one bit at a time through the hash lookups; gives exactly DecodeRow's rows
    // and positions, and is kept as the reference for it.
    int64_t DecodeRowReference(uint8_t* pRow, int32_t nWidth);
    void Finish();

private:
    static constexpr int kEndOfLine = -1;

    // One bit (0 or 1), or kEndOfLine for a 1 after 11 or more 0 bits and at the data's end.
    int ReadBit();
    void SkipToEol();
    // The code word of a colour, bit by bit; nullptr at an EOL or after a bad code word.
    const FaxCode* ReadCodeReference(FaxColor eColor);
    // The run of the next code word, or -1 where the bit-by-bit reader would give none.
    int32_t ReadRun(FaxColor eColor);
    // The next 64 bits from the bit position, first bit most significant, 0 past the end.
    uint64_t Peek() const;
    uint8_t ByteAt(size_t nIndex) const;

    const uint8_t* m_pData = nullptr;
    size_t m_nCount = 0;
    int32_t m_nFillOrder = 1;
    uint64_t m_nBitPos = 0;
    uint64_t m_nBitCount = 0;
    int32_t m_nZeroRun = 0;
};

// Sets bits [nFrom, nTo) of a row (bit 7 of byte 0 is pixel 0).
void SetRowBits(uint8_t* pRow, int64_t nFrom, int64_t nTo);

}  // namespace kv::imaging
