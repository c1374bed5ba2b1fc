#include "FaxDecoder.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

namespace kv::imaging {
namespace {

constexpr int32_t kEolZeros = 11;

constexpr std::array<uint8_t, 256> MakeReverseTable()
{
    std::array<uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        int r = 0;
        for (int b = 0; b < 8; ++b) {
            if ((i >> b) & 1) {
                r |= 0x80 >> b;
            }
        }
        table[static_cast<size_t>(i)] = static_cast<uint8_t>(r);
    }
    return table;
}
// Each byte with its bits in reverse order, for fill order 2.
constexpr std::array<uint8_t, 256> kReversedBits = MakeReverseTable();

uint64_t ReverseBits64(uint64_t n)
{
    n = __builtin_bswap64(n);
    n = ((n & 0xF0F0F0F0F0F0F0F0ull) >> 4) | ((n & 0x0F0F0F0F0F0F0F0Full) << 4);
    n = ((n & 0xCCCCCCCCCCCCCCCCull) >> 2) | ((n & 0x3333333333333333ull) << 2);
    n = ((n & 0xAAAAAAAAAAAAAAAAull) >> 1) | ((n & 0x5555555555555555ull) << 1);
    return n;
}

}  // namespace

void SetRowBits(uint8_t* pRow, int64_t nFrom, int64_t nTo)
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

void CFaxDecoder::Init(const uint8_t* pData, size_t nCount, int32_t nFillOrder, FaxCoding eCoding, int32_t nWidth)
{
    m_source = nullptr;
    m_bSourceDone = true;
    m_window = {};
    m_nWindowOffset = 0;
    m_pData = pData;
    m_nCount = pData != nullptr ? nCount : 0;
    m_nFillOrder = nFillOrder;
    m_eCoding = eCoding;
    m_nWidth = std::max(nWidth, 0);
    Start();
}

void CFaxDecoder::Init(FaxSource source, int32_t nFillOrder, FaxCoding eCoding, int32_t nWidth, size_t nWindowBytes)
{
    m_source = std::move(source);
    m_bSourceDone = false;
    // A decoder started on strip after strip keeps its window.
    if (const size_t nBytes = std::max<size_t>(nWindowBytes, 16); m_window.size() != nBytes) {
        m_window.assign(nBytes, 0);
    }
    m_nWindowOffset = 0;
    m_pData = m_window.data();
    m_nCount = 0;
    m_nFillOrder = nFillOrder;
    m_eCoding = eCoding;
    m_nWidth = std::max(nWidth, 0);
    Start();
}

void CFaxDecoder::Start()
{
    m_nBitPos = 0;
    m_nBitCount = static_cast<uint64_t>(m_nCount) * 8;
    m_nZeroRun = 0;
    m_bEnded = false;
    m_bNextOneD = true;
    m_changes.clear();
    ResetReference();
    if (m_eCoding != FaxCoding::Group4) {
        SkipToEol();
    }
    if (m_eCoding == FaxCoding::Group3TwoD) {
        ReadTag();
    }
}

void CFaxDecoder::Refill()
{
    const size_t nByte = static_cast<size_t>(m_nBitPos >> 3);
    const size_t nKeep = m_nCount > nByte ? m_nCount - nByte : 0;
    std::memmove(m_window.data(), m_window.data() + nByte, nKeep);
    m_nWindowOffset += nByte;
    size_t nHave = nKeep;
    while (nHave < m_window.size()) {
        const size_t nGot = std::min(m_source(m_nWindowOffset + nHave, m_window.data() + nHave, m_window.size() - nHave),
                                     m_window.size() - nHave);
        if (nGot == 0) {
            m_bSourceDone = true;
            break;
        }
        nHave += nGot;
    }
    m_nCount = nHave;
    m_nBitPos &= 7;
    m_nBitCount = static_cast<uint64_t>(m_nCount) * 8;
}

FaxCheckpoint CFaxDecoder::Save() const
{
    return {m_nWindowOffset * 8 + m_nBitPos, m_nZeroRun, m_bEnded, m_bNextOneD, m_reference};
}

void CFaxDecoder::Restore(const FaxCheckpoint& checkpoint)
{
    if (m_source) {
        m_nWindowOffset = checkpoint.nBitPos >> 3;
        m_nCount = 0;
        m_nBitPos = checkpoint.nBitPos & 7;
        m_bSourceDone = false;
        Refill();
    } else {
        m_nBitPos = std::min(checkpoint.nBitPos, m_nBitCount);
    }
    m_nZeroRun = checkpoint.nZeroRun;
    m_bEnded = checkpoint.bEnded;
    m_bNextOneD = checkpoint.bNextOneD;
    m_reference = checkpoint.reference;
    m_changes.clear();
}

void CFaxDecoder::Finish()
{
    m_source = nullptr;
    m_bSourceDone = true;
    m_window = {};
    m_nWindowOffset = 0;
    m_pData = nullptr;
    m_nCount = 0;
    m_nBitPos = m_nBitCount = 0;
    m_nZeroRun = 0;
    m_bEnded = true;
    m_reference = {};
    m_changes = {};
}

uint8_t CFaxDecoder::ByteAt(size_t nIndex) const
{
    const uint8_t n = m_pData[nIndex];
    return m_nFillOrder == 2 ? kReversedBits[n] : n;
}

int CFaxDecoder::ReadBit()
{
    if (m_nBitPos >= m_nBitCount) {
        Need();
    }
    if (m_nBitPos >= m_nBitCount) {
        return kEndOfLine;
    }
    const int nBit = (ByteAt(static_cast<size_t>(m_nBitPos >> 3)) >> (7 - (m_nBitPos & 7))) & 1;
    ++m_nBitPos;
    if (nBit == 0) {
        ++m_nZeroRun;
        return 0;
    }
    if (m_nZeroRun >= kEolZeros) {
        m_nZeroRun = 0;
        return kEndOfLine;
    }
    m_nZeroRun = 0;
    return 1;
}

void CFaxDecoder::SkipToEol()
{
    while (ReadBit() != kEndOfLine) {
    }
}

const FaxCode* CFaxDecoder::ReadCodeReference(FaxColor eColor)
{
    const int32_t nShortest = eColor == FaxColor::White ? kWhiteShortestCode : kBlackShortestCode;
    int32_t nCode = 0;
    int32_t nLength = 0;
    for (;;) {
        const int nBit = ReadBit();
        if (nBit == kEndOfLine) {
            return nullptr;
        }
        nCode = nCode * 2 + nBit;
        ++nLength;
        if (nCode == 0) {
            continue;
        }
        if (nLength > kLongestCode) {
            if (FaxDiagnostics()) {
                std::fprintf(stderr, "bad code word (len %d code 0x%x), skipping to EOL\n", nLength,
                             static_cast<unsigned>(nCode));
            }
            // Group 4 has no EOL to resynchronise on: the caller ends the strip.
            if (m_eCoding != FaxCoding::Group4) {
                SkipToEol();
            }
            return nullptr;
        }
        if (nLength >= nShortest) {
            if (const FaxCode* pCode = LookupFaxCode(eColor, nLength, nCode)) {
                return pCode;
            }
        }
    }
}

int64_t CFaxDecoder::DecodeRowReference(uint8_t* pRow, int32_t nWidth)
{
    if (m_eCoding != FaxCoding::Group3OneD) {
        return DecodeRowWithChanges<false>(pRow, nWidth);
    }
    const int64_t nWidthBits = std::max(nWidth, 0);
    std::memset(pRow, 0, static_cast<size_t>((nWidthBits + 7) / 8));
    int64_t nPosition = 0;
    int64_t nPending = 0;
    FaxColor eColor = FaxColor::White;
    for (;;) {
        const FaxCode* pCode = ReadCodeReference(eColor);
        if (pCode == nullptr) {
            return nPosition;
        }
        nPending += pCode->nRun;
        if (pCode->nRun >= 64) {
            continue;
        }
        if (eColor == FaxColor::Black) {
            SetRowBits(pRow, std::min(nPosition, nWidthBits), std::min(nPosition + nPending, nWidthBits));
        }
        nPosition += nPending;
        nPending = 0;
        eColor = eColor == FaxColor::White ? FaxColor::Black : FaxColor::White;
    }
}

uint64_t CFaxDecoder::Peek() const
{
    const size_t nByte = static_cast<size_t>(m_nBitPos >> 3);
    uint64_t nWord = 0;
    if (nByte + 8 <= m_nCount) {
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

int32_t CFaxDecoder::ReadRun(FaxColor eColor)
{
    // Fast path: one table lookup on the next 13 bits.  It is taken only where the bit-by-bit
    // reader would find the same code word: the code lies inside the data, and the zeros
    // before its first 1 (with those carried from the previous word) make no EOL.
    Need();
    if (m_nBitPos < m_nBitCount) {
        const uint64_t nWord = Peek();
        const FaxPrefixEntry& entry = FaxPrefixTable(eColor)[nWord >> (64 - kLongestCode)];
        if (entry.nLength != 0 && entry.nLength <= m_nBitCount - m_nBitPos &&
            m_nZeroRun + entry.nLeadingZeros < kEolZeros) {
            m_nBitPos += entry.nLength;
            m_nZeroRun = entry.nTrailingZeros;
            return entry.nRun;
        }
    }
    const FaxCode* pCode = ReadCodeReference(eColor);
    return pCode != nullptr ? pCode->nRun : -1;
}

int64_t CFaxDecoder::DecodeRow(uint8_t* pRow, int32_t nWidth)
{
    if (m_eCoding != FaxCoding::Group3OneD) {
        return DecodeRowWithChanges<true>(pRow, nWidth);
    }
    const int64_t nWidthBits = std::max(nWidth, 0);
    std::memset(pRow, 0, static_cast<size_t>((nWidthBits + 7) / 8));
    int64_t nPosition = 0;
    for (;;) {
        // White run, with its make-up codes.
        int64_t nRun = 0;
        for (;;) {
            const int32_t n = ReadRun(FaxColor::White);
            if (n < 0) {
                return nPosition;
            }
            nRun += n;
            if (n < 64) {
                break;
            }
        }
        nPosition += nRun;
        // Black run.
        nRun = 0;
        for (;;) {
            const int32_t n = ReadRun(FaxColor::Black);
            if (n < 0) {
                return nPosition;
            }
            nRun += n;
            if (n < 64) {
                break;
            }
        }
        if (nPosition < nWidthBits) {
            SetRowBits(pRow, nPosition, std::min(nPosition + nRun, nWidthBits));
        }
        nPosition += nRun;
    }
}

}  // namespace kv::imaging
