// Reading entropy-coded bits and Huffman symbols.
//
// Two readers over the same stream fields: the reference reader keeps at most 32 bits and
// decodes codes one bit at a time (T.81 Figure F.16); the fast reader keeps up to 63 bits,
// reads memory streams directly and decodes codes of up to eleven bits with one table look-up.
// Both see the same bits: 0xFF 0x00 is the data byte 0xFF, any other byte after 0xFF is a
// marker, which stays unread while zeros are supplied in its place, as they are past the end.
#pragma once

#include "imaging/jpeg/CodecStream.h"
#include "imaging/jpeg/JpegErrors.h"
#include "imaging/jpeg/JpegHuffman.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace kv::jpeg {

// ---- reference ----------------------------------------------------------------------------

void RefFill(CodecStream& s, int nWanted);

inline uint32_t RefReadBits(CodecStream& s, int n)
{
    if (n == 0)
        return 0;
    if (s.m_nBitCount <= 24)
        RefFill(s, n);
    const auto dwAcc = static_cast<uint32_t>(s.m_qwBitBuffer);
    s.m_nBitCount -= n;
    return (dwAcc >> s.m_nBitCount) & ((1u << n) - 1);
}

// The symbol; a code longer than 16 bits or outside HUFFVAL throws 10032.
int RefDecodeSymbol(CodecStream& s, const HuffmanTable& table);

// ---- fast ----------------------------------------------------------------------------------

// The eight bytes of a little-endian load in stream order, first byte most significant.
inline uint64_t ByteSwap64(uint64_t qw)
{
    if constexpr (std::endian::native == std::endian::little)
        return __builtin_bswap64(qw);
    else
        return qw;
}

void FastFillSlow(CodecStream& s);

// Whether any of the eight bytes of qw is 0xFF.
inline bool HasByteFF(uint64_t qw)
{
    const uint64_t qwInverted = ~qw;
    return ((qwInverted - 0x0101010101010101u) & ~qwInverted & 0x8080808080808080u) != 0;
}

// Brings the accumulator to at least 56 bits (and never more than 63).
inline void FastFill(CodecStream& s)
{
    if (s.m_nKind != StreamKind::File && !s.m_bAtMarker && s.m_pMemEnd - s.m_pCurrent >= 8) {
        uint64_t qwAcc = s.m_qwBitBuffer;
        int nCount = s.m_nBitCount;
        const uint8_t* p = s.m_pCurrent;
        uint64_t qwNext = 0;
        std::memcpy(&qwNext, p, sizeof qwNext);
        // Eight bytes at once when none of them is 0xFF: as many as the accumulator takes.
        if (!HasByteFF(qwNext) && nCount <= 55) {
            const int nBytes = (63 - nCount) >> 3;  // 1 .. 7
            const uint64_t qwBig = ByteSwap64(qwNext);
            qwAcc = (qwAcc << (8 * nBytes)) | (qwBig >> (64 - 8 * nBytes));
            s.m_pCurrent = const_cast<uint8_t*>(p + nBytes);
            s.m_qwBitBuffer = qwAcc;
            s.m_nBitCount = nCount + 8 * nBytes;
            return;
        }
        // Whole bytes while none of them is 0xFF.
        while (nCount <= 55) {
            const uint8_t b = *p;
            if (b == 0xFF)
                break;
            ++p;
            qwAcc = (qwAcc << 8) | b;
            nCount += 8;
        }
        s.m_pCurrent = const_cast<uint8_t*>(p);
        s.m_qwBitBuffer = qwAcc;
        s.m_nBitCount = nCount;
        if (nCount > 55)
            return;
    }
    FastFillSlow(s);
}

inline uint32_t FastPeek(const CodecStream& s, int n)
{
    return static_cast<uint32_t>(s.m_qwBitBuffer >> (s.m_nBitCount - n)) & ((1u << n) - 1);
}

inline uint32_t FastReadBits(CodecStream& s, int n)
{
    if (s.m_nBitCount < n)
        FastFill(s);
    const uint32_t v = FastPeek(s, n);
    s.m_nBitCount -= n;
    return v;
}

int FastDecodeSymbolSlow(CodecStream& s, const HuffmanTable& table);

inline int FastDecodeSymbol(CodecStream& s, const HuffmanTable& table)
{
    if (s.m_nBitCount < 16)
        FastFill(s);
    const uint16_t wEntry = table.lookup[FastPeek(s, HuffmanTable::kLookBits)];
    if (wEntry != 0) {
        s.m_nBitCount -= wEntry >> 8;
        return wEntry & 0xFF;
    }
    return FastDecodeSymbolSlow(s, table);
}

// ---- shared ---------------------------------------------------------------------------------

// T.81 Figure F.12: the signed value of an s-bit magnitude v.
inline int32_t Extend(uint32_t v, int s)
{
    if (s == 0)
        return 0;
    return v < (1u << (s - 1)) ? static_cast<int32_t>(v) - (1 << s) + 1 : static_cast<int32_t>(v);
}

// Drops the bits held; the next byte read is the one after the last byte taken.
inline void DropBits(CodecStream& s)
{
    s.m_qwBitBuffer = 0;
    s.m_nBitCount = 0;
    s.m_bAtMarker = false;
    s.m_nPadBits = 0;
}

// Whether the entropy-coded data is used up: every byte before the next marker that is not
// a restart marker (or the end of the data) has been read and every bit of it consumed, so only supplied zeros remain.
// The same answer for both readers.  Only memory streams can tell; others answer false.
inline bool EntropyDataUsedUp(const CodecStream& s)
{
    if (s.m_nKind == StreamKind::File || s.m_nBitCount > s.m_nPadBits)
        return false;
    const uint8_t* p = s.m_pCurrent;
    if (p >= s.m_pMemEnd)
        return true;
    // A marker other than a restart marker (after which the data goes on).
    return p[0] == 0xFF && (p + 1 >= s.m_pMemEnd || (p[1] != 0x00 && (p[1] < 0xD0 || p[1] > 0xD7)));
}

}  // namespace kv::jpeg
