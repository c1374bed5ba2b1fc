/*
 * Refills the bit accumulator and turns its bits into Huffman symbols for both readers. Each fill
 * draws on NextDataByte and, where that has no data, shifts in zero bytes and counts them in
 * m_nPadBits. The next bit to use sits at position m_nBitCount - 1, so consuming only lowers the
 * count and used bits remain above it. The reference reader keeps just the low 32 bits, so
 * DropBits must come between fast and reference reading.
 */
#include "imaging/jpeg/JpegBitReader.h"

#include <algorithm>

namespace kv::jpeg {
namespace {

// One byte for the bit readers: a data byte, or -1 at a marker (left unread) or at the end.
int NextDataByte(CodecStream& s)
{
    if (s.m_nKind != StreamKind::File) {
        if (s.m_pCurrent >= s.m_pMemEnd)
            return -1;
        const uint8_t b = *s.m_pCurrent++;
        if (b != 0xFF)
            return b;
        if (s.m_pCurrent < s.m_pMemEnd && *s.m_pCurrent == 0x00) {
            ++s.m_pCurrent;
            return 0xFF;
        }
        --s.m_pCurrent;  // the marker stays unread
        return -1;
    }
    const int b = s.StreamGetc();
    if (b != 0xFF)
        return b;
    const int nNext = s.StreamGetc();
    if (nNext == 0x00)
        return 0xFF;
    // Steps back to the 0xFF: two bytes normally, but one when the file ended right after it,
    // since that failed read did not move.
    s.StreamSeek(nNext < 0 ? -1 : -2, SeekOrigin::Current);
    return -1;
}

}  // namespace

void RefFill(CodecStream& s, int nWanted)
{
    auto dwAcc = static_cast<uint32_t>(s.m_qwBitBuffer);
    while (s.m_nBitCount <= 24) {
        int b = NextDataByte(s);
        if (b < 0) {
            const bool bAtEnd = s.m_nKind != StreamKind::File ? s.m_pCurrent >= s.m_pMemEnd : false;
            if (!bAtEnd && s.m_nBitCount >= nWanted)
                break;  // a marker: what is held is enough
            b = 0;
            // Padding is the lowest part of what is held, so once fewer bits remain than were
            // padded, all of them are padding. With 8 padded and 5 left, the new count is 5 + 8 =
            // 13.
            s.m_nPadBits = std::min(s.m_nPadBits, s.m_nBitCount) + 8;
        }
        dwAcc = (dwAcc << 8) | static_cast<uint32_t>(b);
        s.m_nBitCount += 8;
    }
    s.m_qwBitBuffer = dwAcc;
}

int RefDecodeSymbol(CodecStream& s, const HuffmanTable& table)
{
    int32_t nCode = static_cast<int32_t>(RefReadBits(s, 1));
    int nLength = 1;
    while (nCode > table.maxCode[nLength]) {
        if (nLength == 16) {
            JpegFail(kJpegErrBadHuffmanCode);
            return -1;
        }
        nCode = (nCode << 1) | static_cast<int32_t>(RefReadBits(s, 1));
        ++nLength;
    }
    // The code's distance from the first code of its length gives its place among the values,
    // which begin at spec[17].
    const int32_t nIndex = table.valPtr[nLength] + nCode - table.minCode[nLength];
    if (nIndex < 0 || nIndex >= table.wValues) {
        JpegFail(kJpegErrBadHuffmanCode);
        return -1;
    }
    return table.spec[static_cast<size_t>(17 + nIndex)];
}

void FastFillSlow(CodecStream& s)
{
    // Stops at 56 to 63 bits, since another byte would pass 64.
    while (s.m_nBitCount <= 55) {
        int b = 0;
        if (!s.m_bAtMarker) {
            b = NextDataByte(s);
            if (b < 0) {
                // At a marker or at the end: zeros from here on.
                s.m_bAtMarker = true;
                b = 0;
            }
        }
        if (s.m_bAtMarker)
            s.m_nPadBits = std::min(s.m_nPadBits, s.m_nBitCount) + 8;
        s.m_qwBitBuffer = (s.m_qwBitBuffer << 8) | static_cast<uint64_t>(b);
        s.m_nBitCount += 8;
    }
}

int FastDecodeSymbolSlow(CodecStream& s, const HuffmanTable& table)
{
    int nLength = 0;
    // Puts the next 16 bits at the top of the word. At least 16 must be held, which
    // FastDecodeSymbol sees to; only the code's real length is consumed.
    const uint32_t dwBits = FastPeek(s, 16) << 16;
    const int nSymbol = HuffmanDecodeBits(table, dwBits, nLength);
    if (nSymbol < 0) {
        JpegFail(kJpegErrBadHuffmanCode);
        return -1;
    }
    s.m_nBitCount -= nLength;
    return nSymbol;
}

}  // namespace kv::jpeg
