/*
 * Turns a fax bit stream into packed pixel rows, reading either the caller's memory or a sliding
 * window that Refill loads from a source callback. One of the two Init calls comes first and ends
 * in Start, which resets the state and, for Group 3, moves past the first EOL; the rows are then
 * decoded one call at a time. Save and Restore allow a return to an earlier bit. For
 * one-dimensional rows, DecodeRowReference reads code words bit by bit, while DecodeRow takes runs
 * from ReadRun.
 */
#include "imaging/fax/FaxDecoder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace kv::imaging {

void CFaxChanges::Grow(size_t nNeeded)
{
    const size_t nCapacity = std::max({nNeeded, 2 * m_nCapacity, size_t{64}});
    auto pData = std::make_unique<int32_t[]>(nCapacity);
    std::copy_n(m_pData.get(), m_nSize, pData.get());
    m_pData = std::move(pData);
    m_nCapacity = nCapacity;
}

void CFaxChanges::Assign(const std::vector<int32_t>& values)
{
    m_nSize = 0;
    Reserve(values.size());
    std::copy(values.begin(), values.end(), m_pData.get());
    m_nSize = values.size();
}

void CFaxDecoder::Init(const uint8_t* pData, size_t nCount, int32_t nFillOrder, FaxCoding eCoding, int32_t nWidth)
{
    m_source = nullptr;
    m_bSourceDone = true;
    m_window = {};
    m_nWindowOffset = 0;
    // The bytes are not copied, so they must stay alive until Finish or the next Init.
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
    // Taken only once the window has its size, since assign can move its storage.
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
    m_nAccBits = 0;
    m_pWhitePrefix = FaxPrefixTable(FaxColor::White);
    m_pBlackPrefix = FaxPrefixTable(FaxColor::Black);
    m_bEnded = false;
    m_bNextOneD = true;
    m_changes.Clear();
    ResetReference();
    // Group 4 has no EOL, so a search for one would run through the whole strip. In
    // two-dimensional Group 3 the tag bit follows the EOL, which therefore has to be passed first.
    if (m_eCoding != FaxCoding::Group4) {
        SkipToEol();
    }
    if (m_eCoding == FaxCoding::Group3TwoD) {
        ReadTag();
    }
}

void CFaxDecoder::Refill()
{
    // Whole bytes already read are dropped and the rest moved to the front: at bit 1003 of 200
    // bytes, 125 go, 75 stay and the position becomes bit 3.
    const size_t nByte = static_cast<size_t>(m_nBitPos >> 3);
    const size_t nKeep = m_nCount > nByte ? m_nCount - nByte : 0;
    std::memmove(m_window.data(), m_window.data() + nByte, nKeep);
    m_nWindowOffset += nByte;
    size_t nHave = nKeep;
    while (nHave < m_window.size()) {
        // The source is given an offset from the start of the data and may deliver less than
        // asked; 0 ends the input. The outer min keeps nHave within the window whatever count
        // comes back.
        const size_t nGot =
            std::min(m_source(m_nWindowOffset + nHave, m_window.data() + nHave, m_window.size() - nHave),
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
    return {m_nWindowOffset * 8 + m_nBitPos, m_nZeroRun, m_bEnded, m_bNextOneD, m_reference.ToVector()};
}

void CFaxDecoder::Restore(const FaxCheckpoint& checkpoint)
{
    // Saved positions count from the start of the data, not of the window, so the source must be
    // able to deliver earlier offsets again. Bit 8003 reloads the window from byte 1000 and
    // resumes at bit 3.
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
    m_nAccBits = 0;
    m_bEnded = checkpoint.bEnded;
    m_bNextOneD = checkpoint.bNextOneD;
    m_reference.Assign(checkpoint.reference);
    m_changes.Clear();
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
    m_nAccBits = 0;
    m_bEnded = true;
    m_reference.Release();
    m_changes.Release();
}

int CFaxDecoder::ReadBit()
{
    m_nAccBits = 0;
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
    // The zero count runs on across code words, so fill zeros before an EOL are included; a 1
    // after at least kEolZeros zeros completes the EOL.
    if (m_nZeroRun >= kEolZeros) {
        m_nZeroRun = 0;
        return kEndOfLine;
    }
    m_nZeroRun = 0;
    return 1;
}

void CFaxDecoder::SkipToEol()
{
    // The end of the data also answers kEndOfLine, so the loop stops even when no EOL follows.
    while (ReadBit() != kEndOfLine) { }
}

// One code word read bit by bit: zeros before the first 1 belong to the word, the shortest
// prefix that the table knows is the word, and more than nLongest bits make a bad word (the
// rest of the row is skipped to the next EOL; Group 4 has none, and the caller ends the strip).
template <typename Entry, typename Lookup>
const Entry* CFaxDecoder::ReadWordReference(int32_t nShortest, int32_t nLongest, const char* pszWord, Lookup lookup)
{
    int32_t nCode = 0;
    int32_t nLength = 0;
    for (;;) {
        const int nBit = ReadBit();
        if (nBit == kEndOfLine) {
            return nullptr;
        }
        nCode = nCode * 2 + nBit;
        ++nLength;
        // Leading zeros show only in nLength: 011 and 0011 both give code 3, with lengths 3 and 4.
        // The length limit waits for the first 1, so that ReadBit can recognise an EOL after a
        // long run of zeros.
        if (nCode == 0) {
            continue;
        }
        if (nLength > nLongest) {
            if (m_diagnostics) {
                char szLine[96];
                std::snprintf(szLine, sizeof szLine, "bad %s (len %d code 0x%x)%s", pszWord, nLength,
                              static_cast<unsigned>(nCode), m_eCoding != FaxCoding::Group4 ? ", skipping to EOL" : "");
                m_diagnostics(szLine);
            }
            if (m_eCoding != FaxCoding::Group4) {
                SkipToEol();
            }
            return nullptr;
        }
        if (nLength >= nShortest) {
            if (const Entry* pEntry = lookup(nLength, nCode)) {
                return pEntry;
            }
        }
    }
}

const FaxCode* CFaxDecoder::ReadCodeReference(FaxColor eColor)
{
    const int32_t nShortest = eColor == FaxColor::White ? kWhiteShortestCode : kBlackShortestCode;
    return ReadWordReference<FaxCode>(nShortest, kLongestCode, "code word", [eColor](int32_t nLength, int32_t nCode) {
        return LookupFaxCode(eColor, nLength, nCode);
    });
}

const FaxModeCode* CFaxDecoder::ReadModeReference()
{
    return ReadWordReference<FaxModeCode>(1, kLongestModeCode, "mode code", LookupFaxMode);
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
            // An EOL, a bad word or the end of the data ends the row; make-up codes still waiting
            // in nPending are not counted.
            return nPosition;
        }
        nPending += pCode->nRun;
        // Runs of 64 or more are make-up codes, completed by a shorter code of the same colour:
        // 128 then 5 is one run of 133, and only then does the colour change.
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
            // A row begins with a white run, of length 0 when its first pixel is black, so the two
            // loops can simply alternate.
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
        // Runs past the width are still read but set no bits. A black run of 30 at position 90 in
        // a width of 100 sets bits 90 to 99, yet nPosition becomes 120, so the answer can exceed
        // nWidth.
        if (nPosition < nWidthBits) {
            SetRowBits(pRow, nPosition, std::min(nPosition + nRun, nWidthBits));
        }
        nPosition += nRun;
    }
}

}  // namespace kv::imaging
