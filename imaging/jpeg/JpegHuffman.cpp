#include "JpegHuffman.h"

namespace kv::jpeg {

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

    for (uint32_t nPrefix = 0; nPrefix < (1u << HuffmanTable::kLookBits); ++nPrefix) {
        int nLength = 0;
        const int nSymbol = HuffmanDecodeBits(table, nPrefix << (32 - HuffmanTable::kLookBits), nLength);
        table.lookup[nPrefix] = (nSymbol >= 0 && nLength <= HuffmanTable::kLookBits)
                                    ? static_cast<uint16_t>((nLength << 8) | nSymbol)
                                    : 0;
        HuffmanTable::AcEntry& entry = table.acLookup[nPrefix];
        entry = {};
        if (nSymbol < 0 || nLength > HuffmanTable::kLookBits)
            continue;
        const int nSize = nSymbol & 15;
        if (nLength + nSize > HuffmanTable::kLookBits)
            continue;
        const uint32_t nBits = (nPrefix >> (HuffmanTable::kLookBits - nLength - nSize)) & ((1u << nSize) - 1);
        int32_t nValue = 0;
        if (nSize != 0)
            nValue = nBits < (1u << (nSize - 1)) ? static_cast<int32_t>(nBits) - (1 << nSize) + 1 : static_cast<int32_t>(nBits);
        entry.nValue = static_cast<int16_t>(nValue);
        entry.nRun = static_cast<uint8_t>(nSymbol >> 4);
        entry.nBits = static_cast<uint8_t>(nLength + nSize);
        entry.nSize = static_cast<uint8_t>(nSize);
    }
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
