#include "imaging/jpeg/JpegHuffman.h"

#include <algorithm>
#include <iterator>

namespace kv::jpeg {
namespace {

constexpr int kLookBits = HuffmanTable::kLookBits;

// The look-up entries of a code of nLength bits for symbol nSymbol, for the prefix whose
// bits after the code are nTail (kLookBits - nLength of them).
void SetEntries(HuffmanTable& table, uint32_t nPrefix, int nLength, int nSymbol, uint32_t nTail)
{
    table.lookup[nPrefix] = static_cast<uint16_t>((nLength << 8) | nSymbol);
    HuffmanTable::AcEntry& entry = table.acLookup[nPrefix];
    entry = {};
    const int nSize = nSymbol & 15;
    if (nLength + nSize > kLookBits)
        return;
    const uint32_t nBits = (nTail >> (kLookBits - nLength - nSize)) & ((1u << nSize) - 1);
    int32_t nValue = 0;
    if (nSize != 0)
        nValue =
            nBits < (1u << (nSize - 1)) ? static_cast<int32_t>(nBits) - (1 << nSize) + 1 : static_cast<int32_t>(nBits);
    entry.nValue = static_cast<int16_t>(nValue);
    entry.nRun = static_cast<uint8_t>(nSymbol >> 4);
    entry.nBits = static_cast<uint8_t>(nLength + nSize);
}

// Whether every length's codes stay below 2^length (a proper prefix code): then the codes
// can be enumerated, and each one decodes exactly the prefixes that begin with it.
bool CodesFitTheirLengths(const HuffmanTable& table)
{
    uint32_t nCode = 0;
    for (int nLength = 1; nLength <= 16; ++nLength) {
        nCode += table.spec[nLength];
        if (nCode > (1u << nLength))
            return false;
        nCode <<= 1;
    }
    return true;
}

// Each code of at most kLookBits bits fills the prefixes that start with it.
void FillLookAheadFromCodes(HuffmanTable& table)
{
    std::fill(std::begin(table.lookup), std::end(table.lookup), uint16_t{0});
    std::fill(std::begin(table.acLookup), std::end(table.acLookup), HuffmanTable::AcEntry{});
    uint32_t nCode = 0;
    int nIndex = 0;
    for (int nLength = 1; nLength <= kLookBits; ++nLength) {
        for (int i = 0; i < table.spec[nLength]; ++i, ++nCode, ++nIndex) {
            const int nSymbol = table.spec[static_cast<size_t>(17 + nIndex)];
            const int nFree = kLookBits - nLength;
            for (uint32_t nTail = 0; nTail < (1u << nFree); ++nTail)
                SetEntries(table, (nCode << nFree) | nTail, nLength, nSymbol, nTail);
        }
        nCode <<= 1;
    }
}

// Any table, one prefix at a time through the bit-by-bit decoder.
void FillLookAheadByDecoding(HuffmanTable& table)
{
    for (uint32_t nPrefix = 0; nPrefix < (1u << kLookBits); ++nPrefix) {
        int nLength = 0;
        const int nSymbol = HuffmanDecodeBits(table, nPrefix << (32 - kLookBits), nLength);
        table.lookup[nPrefix] = 0;
        table.acLookup[nPrefix] = {};
        if (nSymbol >= 0 && nLength <= kLookBits)
            SetEntries(table, nPrefix, nLength, nSymbol, nPrefix & ((1u << (kLookBits - nLength)) - 1));
    }
}

}  // namespace

bool DeriveHuffmanTable(HuffmanTable& table)
{
    int nTotal = 0;
    for (int i = 1; i <= 16; ++i)
        nTotal += table.spec[i];
    if (nTotal > 256)
        return false;
    table.wValues = static_cast<uint16_t>(nTotal);

    // Figures C.1 and C.2 generate the sizes and codes; F.15 the decoder tables.
    int32_t nCode = 0;
    int32_t nIndex = 0;
    for (int nLength = 1; nLength <= 16; ++nLength) {
        const int nCount = table.spec[nLength];
        if (nCount == 0) {
            table.maxCode[nLength] = -1;
            table.minCode[nLength] = 0;
            table.valPtr[nLength] = nIndex;
        } else {
            table.valPtr[nLength] = nIndex;
            table.minCode[nLength] = nCode;
            nCode += nCount;
            nIndex += nCount;
            table.maxCode[nLength] = nCode - 1;
        }
        nCode <<= 1;
    }
    table.maxCode[17] = 0xFFFF;

    if (CodesFitTheirLengths(table))
        FillLookAheadFromCodes(table);
    else
        FillLookAheadByDecoding(table);
    return true;
}

int HuffmanDecodeBits(const HuffmanTable& table, uint32_t dwBits, int& nLength)
{
    int32_t nCode = static_cast<int32_t>(dwBits >> 31);
    nLength = 1;
    while (nCode > table.maxCode[nLength]) {
        if (nLength == 16) {
            nLength = 17;
            return -1;
        }
        nCode = (nCode << 1) | static_cast<int32_t>((dwBits >> (31 - nLength)) & 1);
        ++nLength;
    }
    const int32_t nValue = table.valPtr[nLength] + nCode - table.minCode[nLength];
    if (nValue < 0 || nValue >= table.wValues)
        return -1;
    return table.spec[17 + nValue];
}

}  // namespace kv::jpeg
