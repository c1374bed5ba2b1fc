// Rows with changing elements: T.4 two-dimensional rows, Group 3 one-dimensional rows that
// serve as their reference rows, and T.6 (Group 4) rows.  The fast decoder and the bit-by-bit
// reference share this logic and differ only in how they read code words.
#include "imaging/fax/FaxDecoder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace kv::imaging {
namespace {

// Sentinels after the reference row's changing elements: b1 and b2 always exist.
constexpr size_t kSentinels = 3;

}  // namespace

void CFaxDecoder::ResetReference()
{
    m_reference.Clear();
    m_reference.Reserve(kSentinels);
    for (size_t i = 0; i < kSentinels; ++i) {
        m_reference.PushUnchecked(m_nWidth);
    }
}

void CFaxDecoder::ReadTag()
{
    const int nTag = ReadBit();
    if (nTag == kEndOfLine) {
        m_bEnded = true;
    }
    m_bNextOneD = nTag == 1;
}

template <bool kFast>
[[gnu::always_inline]] inline FaxMode CFaxDecoder::ReadMode()
{
    if constexpr (kFast) {
        // One lookup on the next 7 bits, taken only where the bit-by-bit reader would find
        // the same code (inside the data, and no EOL in the zeros before its first 1).
        if (m_nAccBits < kAccLow) {
            LoadAcc();
        }
        const FaxModePrefixEntry& entry = kFaxModePrefixTable[m_nAcc >> (64 - kLongestModeCode)];
        if (entry.nLength != 0 && entry.nLength <= m_nAccBits && m_nZeroRun + entry.nLeadingZeros < kEolZeros) {
            Consume(entry.nLength);
            m_nZeroRun = entry.nTrailingZeros;
            return entry.eMode;
        }
    }
    const FaxModeCode* pMode = ReadModeReference();
    return pMode != nullptr ? pMode->eMode : FaxMode::None;
}

template <bool kFast>
[[gnu::always_inline]] inline int64_t CFaxDecoder::ReadFullRun(FaxColor eColor)
{
    int64_t nRun = 0;
    for (;;) {
        int32_t n = -1;
        if constexpr (kFast) {
            n = ReadRun(eColor);
        } else {
            const FaxCode* pCode = ReadCodeReference(eColor);
            n = pCode != nullptr ? pCode->nRun : -1;
        }
        if (n < 0) {
            return -1;
        }
        nRun += n;
        if (n < 64) {
            return nRun;
        }
    }
}

template <bool kFast>
CFaxDecoder::RowEnd CFaxDecoder::DecodeTwoDimensional(int64_t& nPosition)
{
    const int64_t nWidth = m_nWidth;
    // More changing elements than pixels only come from damaged data.
    const size_t nMaxChanges = static_cast<size_t>(nWidth) + 4;
    const int32_t* pRef = m_reference.Data();
    int64_t a0 = 0;
    bool bStart = true;  // a0 is still the imaginary white element before the row
    bool bBlack = false;
    size_t nRefIndex = 0;
    auto add = [&](int64_t nAt) {
        m_changes.PushUnchecked(static_cast<int32_t>(std::min(nAt, nWidth)));
        return m_changes.Size() <= nMaxChanges;
    };
    while (a0 < nWidth) {
        m_changes.Reserve(2);
        const FaxMode eMode = ReadMode<kFast>();
        if (eMode == FaxMode::None) {
            nPosition = a0;
            return RowEnd::AtEol;
        }
        if (eMode == FaxMode::Horizontal) {
            const FaxColor eFirst = bBlack ? FaxColor::Black : FaxColor::White;
            const FaxColor eSecond = bBlack ? FaxColor::White : FaxColor::Black;
            const int64_t nRun1 = ReadFullRun<kFast>(eFirst);
            if (nRun1 < 0) {
                nPosition = a0;
                return RowEnd::AtEol;
            }
            const int64_t a1 = a0 + nRun1;
            if (!add(a1) || a1 > nWidth) {
                nPosition = a1;
                return RowEnd::Broken;
            }
            a0 = a1;
            const int64_t nRun2 = ReadFullRun<kFast>(eSecond);
            if (nRun2 < 0) {
                nPosition = a0;
                return RowEnd::AtEol;
            }
            const int64_t a2 = a1 + nRun2;
            if (!add(a2) || a2 > nWidth) {
                nPosition = a2;
                return RowEnd::Broken;
            }
            a0 = a2;
            bStart = false;
            continue;
        }
        // b1: the first changing element of the reference row to the right of a0 (at or
        // after the row's start for the first element) whose colour is not a0's; even
        // indexes are changes to black.  b2 is the one after it.
        const int64_t nAfter = bStart ? -1 : a0;
        size_t j = nRefIndex > 0 ? nRefIndex - 1 : 0;
        while (pRef[j] <= nAfter) {
            ++j;
        }
        if ((j & 1) != (bBlack ? 1u : 0u)) {
            ++j;
        }
        nRefIndex = j;
        const int64_t b1 = pRef[j];
        if (eMode == FaxMode::Pass) {
            a0 = pRef[j + 1];
            bStart = false;
            continue;
        }
        const int64_t a1 = b1 + static_cast<int32_t>(eMode);
        if (a1 < (bStart ? 0 : a0) || a1 > nWidth) {
            nPosition = a0;
            return RowEnd::Broken;
        }
        if (!add(a1)) {
            nPosition = a1;
            return RowEnd::Broken;
        }
        a0 = a1;
        bBlack = !bBlack;
        bStart = false;
    }
    nPosition = a0;
    return RowEnd::Complete;
}

template <bool kFast>
int64_t CFaxDecoder::DecodeOneDimensional()
{
    const int64_t nWidth = m_nWidth;
    int64_t nPosition = 0;
    for (;;) {
        for (FaxColor eColor : {FaxColor::White, FaxColor::Black}) {
            const int64_t nRun = ReadFullRun<kFast>(eColor);
            if (nRun < 0) {
                return nPosition;
            }
            nPosition += nRun;
            // Runs past the width still count towards the position; the changes are held
            // at the width.  Two changes at one place cancel, so at most width + 1 remain.
            const auto nAt = static_cast<int32_t>(std::min(nPosition, nWidth));
            if (!m_changes.Empty() && m_changes.Back() == nAt) {
                m_changes.Pop();
            } else {
                m_changes.Push(nAt);
            }
        }
    }
}

void CFaxDecoder::FinishChanges(uint8_t* pRow, RowEnd eEnd, int64_t nPosition)
{
    const int32_t nWidth = m_nWidth;
    // A broken row is white after what it decoded.
    if (eEnd != RowEnd::Complete && (m_changes.Size() & 1) != 0) {
        m_changes.Push(std::max(m_changes.Back(), static_cast<int32_t>(std::clamp<int64_t>(nPosition, 0, nWidth))));
    }
    while (!m_changes.Empty() && m_changes.Back() >= nWidth) {
        m_changes.Pop();
    }
    const size_t nChanges = m_changes.Size();
    const int32_t* pChanges = m_changes.Data();
    size_t k = 0;
    for (; k + 1 < nChanges; k += 2) {
        SetRowBits(pRow, pChanges[k], pChanges[k + 1]);
    }
    if (k < nChanges) {
        SetRowBits(pRow, pChanges[k], nWidth);
    }
    m_changes.Reserve(kSentinels);
    for (size_t i = 0; i < kSentinels; ++i) {
        m_changes.PushUnchecked(nWidth);
    }
    std::swap(m_reference, m_changes);
    m_changes.Clear();
}

template <bool kFast>
int64_t CFaxDecoder::DecodeRowWithChanges(uint8_t* pRow, int32_t nWidth)
{
    nWidth = std::max(nWidth, 0);
    std::memset(pRow, 0, (static_cast<size_t>(nWidth) + 7) / 8);
    if (nWidth != m_nWidth) {
        m_nWidth = nWidth;
        ResetReference();
    }
    if (m_bEnded) {
        ResetReference();
        return 0;
    }
    m_changes.Clear();
    int64_t nPosition = 0;
    RowEnd eEnd = RowEnd::Complete;
    if (m_eCoding == FaxCoding::Group3TwoD && m_bNextOneD) {
        // A one-dimensional row runs up to its EOL; a run the EOL cut off stays white.
        nPosition = DecodeOneDimensional<kFast>();
        eEnd = RowEnd::AtEol;
    } else {
        eEnd = DecodeTwoDimensional<kFast>(nPosition);
    }
    FinishChanges(pRow, eEnd, nPosition);
    if (m_eCoding == FaxCoding::Group4) {
        if (eEnd != RowEnd::Complete) {
            m_bEnded = true;
        }
    } else {
        if (eEnd != RowEnd::AtEol) {
            SkipToEol();
        }
        ReadTag();
    }
    return nPosition;
}

template int64_t CFaxDecoder::DecodeRowWithChanges<true>(uint8_t*, int32_t);
template int64_t CFaxDecoder::DecodeRowWithChanges<false>(uint8_t*, int32_t);

}  // namespace kv::imaging
