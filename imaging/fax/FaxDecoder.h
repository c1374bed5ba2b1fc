// Decoder of one strip of CCITT fax data: T.4 one-dimensional (Modified Huffman) coding with
// EOL codes, T.4 two-dimensional coding (each EOL followed by a tag bit choosing the coding of
// the next row), and T.6 (Group 4: every row two-dimensional, no EOLs).
//
// Rows come out with 1 for black and 0 for white.  Group 3 decoding synchronises on EOLs:
// each row ends at the EOL after it, a bad code word skips to the next EOL, and the end of
// the data reads as an EOL.  In Group 4 data an EOL (the end-of-facsimile block), the end of
// the data or a broken row ends the strip: every further row is white.
#pragma once

#include "imaging/Diagnostics.h"
#include "imaging/fax/FaxBits.h"
#include "imaging/fax/FaxLookup.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace kv::imaging {

enum class FaxCoding : uint8_t { Group3OneD, Group3TwoD, Group4 };

// Copies the strip's bytes from nOffset on (at most nMax) into pDest; answers the count, 0 at
// the strip's end.
using FaxSource = std::function<size_t(uint64_t nOffset, uint8_t* pDest, size_t nMax)>;

// The decoder's place in its strip between two rows, to come back to.
struct FaxCheckpoint {
    uint64_t nBitPos = 0;
    int32_t nZeroRun = 0;
    bool bEnded = false;
    bool bNextOneD = true;
    std::vector<int32_t> reference;
};

// A row's changing elements: a block that grows as needed and is reused row after row.
class CFaxChanges {
public:
    size_t Size() const { return m_nSize; }
    const int32_t* Data() const { return m_pData.get(); }
    int32_t operator[](size_t n) const { return m_pData[n]; }
    int32_t Back() const { return m_pData[m_nSize - 1]; }
    bool Empty() const { return m_nSize == 0; }
    void Clear() { m_nSize = 0; }
    // Room for nMore further elements, so that PushUnchecked may follow.
    void Reserve(size_t nMore)
    {
        if (m_nSize + nMore > m_nCapacity) {
            Grow(m_nSize + nMore);
        }
    }
    void PushUnchecked(int32_t n) { m_pData[m_nSize++] = n; }
    void Push(int32_t n)
    {
        Reserve(1);
        PushUnchecked(n);
    }
    void Pop() { --m_nSize; }
    void Assign(const std::vector<int32_t>& values);
    std::vector<int32_t> ToVector() const { return {m_pData.get(), m_pData.get() + m_nSize}; }
    void Release()
    {
        m_pData.reset();
        m_nSize = m_nCapacity = 0;
    }

private:
    void Grow(size_t nNeeded);

    std::unique_ptr<int32_t[]> m_pData;
    size_t m_nSize = 0;
    size_t m_nCapacity = 0;
};

class CFaxDecoder {
public:
    // The data is the caller's and must outlive the decoder's use of it.  nFillOrder 2 takes
    // each byte's bits least significant first.  Group 3 skips to the first EOL.  nWidth is
    // the row width that every DecodeRow call gives (two-dimensional rows refer to it).
    void Init(const uint8_t* pData, size_t nCount, int32_t nFillOrder, FaxCoding eCoding = FaxCoding::Group3OneD,
              int32_t nWidth = 0);
    // The same over bytes fetched from the source as decoding reaches them, through a window
    // of a fixed size (at least 16 bytes) whatever the strip's length.
    static constexpr size_t kWindowBytes = 32768;
    void Init(FaxSource source, int32_t nFillOrder, FaxCoding eCoding, int32_t nWidth,
              size_t nWindowBytes = kWindowBytes);
    // Where lines about bad code words go; none by default.  Kept across Init.
    void SetDiagnostics(DiagnosticSink sink) { m_diagnostics = std::move(sink); }
    FaxCheckpoint Save() const;
    // Continues from a place Save gave on the same strip.
    void Restore(const FaxCheckpoint& checkpoint);
    // Clears (nWidth + 7) / 8 bytes of pRow, decodes one coded row into it and answers the
    // pixel positions covered (the sum of all runs; for a two-dimensional row the last
    // changing element reached).
    int64_t DecodeRow(uint8_t* pRow, int32_t nWidth);
    // The same, one bit at a time through the hash lookups; gives exactly DecodeRow's rows
    // and positions, and is kept as the reference for it.
    int64_t DecodeRowReference(uint8_t* pRow, int32_t nWidth);
    void Finish();

private:
    static constexpr int kEndOfLine = -1;
    static constexpr int32_t kEolZeros = 11;
    // How a row with changing elements ended.
    enum class RowEnd : uint8_t { Complete, AtEol, Broken };

    void Start();
    // Makes at least 8 bytes from the bit position available, or all that is left.
    void Need()
    {
        if (m_source && !m_bSourceDone && (m_nBitPos >> 3) + 8 > m_nCount) {
            Refill();
        }
    }
    void Refill();
    // One bit (0 or 1), or kEndOfLine for a 1 after 11 or more 0 bits and at the data's end.
    int ReadBit();
    void SkipToEol();
    // A code word bit by bit through lookup (length, code) -> entry; nullptr at an EOL or
    // after a bad code word.
    template <typename Entry, typename Lookup>
    const Entry* ReadWordReference(int32_t nShortest, int32_t nLongest, const char* pszWord, Lookup lookup);
    // The code word of a colour, bit by bit; nullptr at an EOL or after a bad code word.
    const FaxCode* ReadCodeReference(FaxColor eColor);
    // The run of the next code word, or -1 where the bit-by-bit reader would give none.
    [[gnu::always_inline]] int32_t ReadRun(FaxColor eColor)
    {
        // Fast path: one table lookup on the next 13 bits.  It is taken only where the
        // bit-by-bit reader would find the same code word: the code lies inside the data, and
        // the zeros before its first 1 (with those carried from the previous word) make no EOL.
        if (m_nAccBits < kAccLow) {
            LoadAcc();
        }
        const FaxPrefixEntry* pTable = eColor == FaxColor::White ? m_pWhitePrefix : m_pBlackPrefix;
        const FaxPrefixEntry& entry = pTable[m_nAcc >> (64 - kLongestCode)];
        if (entry.nLength != 0 && entry.nLength <= m_nAccBits && m_nZeroRun + entry.nLeadingZeros < kEolZeros) {
            Consume(entry.nLength);
            m_nZeroRun = entry.nTrailingZeros;
            return entry.nRun;
        }
        const FaxCode* pCode = ReadCodeReference(eColor);
        return pCode != nullptr ? pCode->nRun : -1;
    }
    // A whole run (make-up codes and the terminating code), or -1.
    template <bool kFast>
    int64_t ReadFullRun(FaxColor eColor);
    // The next mode code, bit by bit; nullptr at an EOL or after a bad code word.
    const FaxModeCode* ReadModeReference();
    // The next mode through the prefix table where that gives the same; None as above.
    template <bool kFast>
    FaxMode ReadMode();
    // The fast readers keep the next bits in m_nAcc (first bit most significant): m_nAccBits
    // of them are the stream's, from the bit position on.  The bit-by-bit reader empties it.
    static constexpr uint32_t kAccLow = 16;
    void LoadAcc()
    {
        Need();
        m_nAcc = Peek();
        const uint64_t nLeft = m_nBitPos < m_nBitCount ? m_nBitCount - m_nBitPos : 0;
        m_nAccBits = static_cast<uint32_t>(std::min<uint64_t>(nLeft, 64 - (m_nBitPos & 7)));
    }
    void Consume(uint32_t nBits)
    {
        m_nAcc <<= nBits;
        m_nAccBits -= nBits;
        m_nBitPos += nBits;
    }
    // The next 64 bits from the bit position, first bit most significant, 0 past the end.
    uint64_t Peek() const
    {
        const auto nByte = static_cast<size_t>(m_nBitPos >> 3);
        uint64_t nWord = 0;
        if (nByte + 8 <= m_nCount) [[likely]] {
            std::memcpy(&nWord, m_pData + nByte, 8);
            if constexpr (std::endian::native == std::endian::little) {
                nWord = m_nFillOrder == 2 ? ReverseBits64(nWord) : __builtin_bswap64(nWord);
            } else if (m_nFillOrder == 2) {
                nWord = __builtin_bswap64(ReverseBits64(nWord));
            }
        } else {
            for (size_t i = 0; i < 8; ++i) {
                nWord = (nWord << 8) | (nByte + i < m_nCount ? ByteAt(nByte + i) : 0u);
            }
        }
        return nWord << (m_nBitPos & 7);
    }
    uint8_t ByteAt(size_t nIndex) const
    {
        const uint8_t n = m_pData[nIndex];
        return m_nFillOrder == 2 ? kReversedBits[n] : n;
    }

    template <bool kFast>
    int64_t DecodeRowWithChanges(uint8_t* pRow, int32_t nWidth);
    // One row coded against the reference row, into m_changes.
    template <bool kFast>
    RowEnd DecodeTwoDimensional(int64_t& nPosition);
    // One Modified Huffman row up to its EOL, into m_changes.
    template <bool kFast>
    int64_t DecodeOneDimensional();
    // Paints m_changes into the row and makes them the reference row of the next one.
    void FinishChanges(uint8_t* pRow, RowEnd eEnd, int64_t nPosition);
    void ResetReference();
    // Reads the tag bit after a Group 3 two-dimensional EOL.
    void ReadTag();

    // The bytes in reach: the caller's whole strip, or the window holding the source's bytes
    // from m_nWindowOffset on.  The bit position counts from their first byte.
    const uint8_t* m_pData = nullptr;
    size_t m_nCount = 0;
    FaxSource m_source;
    std::vector<uint8_t> m_window;
    uint64_t m_nWindowOffset = 0;
    bool m_bSourceDone = true;
    int32_t m_nFillOrder = 1;
    uint64_t m_nBitPos = 0;
    uint64_t m_nBitCount = 0;
    int32_t m_nZeroRun = 0;
    uint64_t m_nAcc = 0;
    uint32_t m_nAccBits = 0;
    const FaxPrefixEntry* m_pWhitePrefix = nullptr;
    const FaxPrefixEntry* m_pBlackPrefix = nullptr;
    FaxCoding m_eCoding = FaxCoding::Group3OneD;
    int32_t m_nWidth = 0;
    // Group 4: no further rows carry data.  Group 3 two-dimensional: the data has ended.
    bool m_bEnded = false;
    // Group 3 two-dimensional: the next row is coded one-dimensionally.
    bool m_bNextOneD = true;
    // Changing elements of the reference row (all below the width) followed by three
    // sentinels at the width, and of the row being decoded.
    CFaxChanges m_reference;
    CFaxChanges m_changes;
    DiagnosticSink m_diagnostics;
};

// Sets bits [nFrom, nTo) of a row (bit 7 of byte 0 is pixel 0).
inline void SetRowBits(uint8_t* pRow, int64_t nFrom, int64_t nTo)
{
    if (nFrom >= nTo) {
        return;
    }
    int64_t nFirstByte = nFrom >> 3;
    const int64_t nLastByte = (nTo - 1) >> 3;
    const auto nHead = static_cast<uint8_t>(0xFF >> (nFrom & 7));
    const auto nTail = static_cast<uint8_t>(0xFF << (7 - ((nTo - 1) & 7)));
    if (nFirstByte == nLastByte) {
        pRow[nFirstByte] |= static_cast<uint8_t>(nHead & nTail);
        return;
    }
    pRow[nFirstByte] |= nHead;
    ++nFirstByte;
    if (nLastByte > nFirstByte) {
        std::memset(pRow + nFirstByte, 0xFF, static_cast<size_t>(nLastByte - nFirstByte));
    }
    pRow[nLastByte] |= nTail;
}

}  // namespace kv::imaging
