// Huffman table slots and their decoding tables (T.81 Annex C and F.2.2.3).
#pragma once

#include "imaging/jpeg/JpegTables.h"

#include <cstdint>

namespace kv::jpeg {

struct HuffmanTable {
    HuffmanSpec spec{};     // byte 0 unused, BITS in 1..16, HUFFVAL from 17
    int32_t minCode[18]{};  // indexed by code length 1..16
    int32_t maxCode[18]{};  // -1 for lengths without codes; 0xFFFF sentinel at 17
    int32_t valPtr[18]{};
    bool bDefined = false;
    uint16_t wValues = 0;  // number of HUFFVAL entries
    uint8_t nClass = 0;    // 0 DC, 1 AC
    uint8_t nNumber = 0;

    // Look-ahead: for each 11-bit prefix, (code length << 8) | symbol when a code of at most
    // eleven bits decodes there, 0 when the code is longer or invalid.
    static constexpr int kLookBits = 11;
    uint16_t lookup[1 << kLookBits]{};

    // AC look-ahead: for an 11-bit prefix holding a whole code and its magnitude bits, the
    // run, the number of bits both take and the extended value; bits 0 when they do not fit.
    // A value of 0 means size 0 (every extended value of a size above 0 is non-zero): end of
    // block for a run below 15, sixteen zeros for run 15.  Four bytes, so that the tables of
    // a colour scan stay in the first-level cache.  The bit count comes first: the decoder
    // loads an entry as one 32-bit word and shifts its accumulator by the word's low bits.
    struct alignas(4) AcEntry {
        uint8_t nBits;
        uint8_t nRun;
        int16_t nValue;
    };
    AcEntry acLookup[1 << kLookBits]{};
};

// Derives MINCODE, MAXCODE, VALPTR (Figures C.1, C.2, F.15) and the look-ahead table from
// table.spec.  Counts above 256 in total are refused (false).
bool DeriveHuffmanTable(HuffmanTable& table);

// The symbol of the first complete code in the bits given (most significant first), following
// Figure F.16 one bit at a time: answers the symbol and stores its length, or -1 when no code of
// at most 16 bits matches (the length then says how many bits were examined).
int HuffmanDecodeBits(const HuffmanTable& table, uint32_t dwBitsMsbFirst, int& nLength);

}  // namespace kv::jpeg
