/*
 * Decodes single rows of a fax page on request while holding just one decoder and its place in the
 * current strip. DecodeRow wraps DecodeRowFrom, which starts, continues or rewinds the strip and
 * decodes any rows in between into a throwaway row. The decoder pulls its bytes through ReadStrip,
 * which works on m_pFile and m_nStrip, so both must be set before the decoder runs.
 */
#include "imaging/tiff/TiffFaxRows.h"

#include <algorithm>

namespace kv::imaging {

CTiffFaxRows::CTiffFaxRows(const FaxPageLayout& layout, const std::vector<int64_t>& offsets,
                           const std::vector<int64_t>& counts, DiagnosticSink sink)
    : m_layout(layout), m_offsets(offsets), m_counts(counts)
{
    // The value is a divisor in DecodeRowFrom, so 0 or less becomes 1.
    m_layout.nRowsPerStrip = std::max(m_layout.nRowsPerStrip, 1);
    m_decoder.SetDiagnostics(std::move(sink));
}

size_t CTiffFaxRows::ReadStrip(uint64_t nOffset, uint8_t* pDest, size_t nMax)
{
    const auto nStrip = static_cast<size_t>(m_nStrip);
    const auto nCount = static_cast<uint64_t>(std::max<int64_t>(m_counts[nStrip], 0));
    // Returning 0 tells the decoder that the strip has no more bytes.
    if (m_pFile == nullptr || nOffset >= nCount) {
        return 0;
    }
    m_pFile->Seek(m_offsets[nStrip] + static_cast<int64_t>(nOffset), SeekOrigin::Begin);
    return m_pFile->Read(pDest, static_cast<size_t>(std::min<uint64_t>(nMax, nCount - nOffset)));
}

void CTiffFaxRows::StartStrip(int32_t nStrip)
{
    m_nStrip = nStrip;
    m_nNextRow = 0;
    // The callback captures this, so the object must stay at one address while the decoder lives.
    m_decoder.Init([this](uint64_t nOffset, uint8_t* pDest, size_t nMax) { return ReadStrip(nOffset, pDest, nMax); },
                   m_layout.nFillOrder, m_layout.eCoding, m_layout.nWidth);
}

void CTiffFaxRows::MaybeCheckpoint()
{
    // The last condition keeps the rows strictly ascending, as the binary search in DecodeRowFrom
    // needs, when rows already recorded are decoded again. The budget is tested before saving, so
    // the total can pass it by one checkpoint.
    if (!m_bRecord || m_nNextRow % kCheckpointRows != 0 || m_nCheckpointBytes > kCheckpointBudget ||
        (!m_checkpoints.empty() && m_checkpoints.back().first >= m_nNextRow)) {
        return;
    }
    FaxCheckpoint checkpoint = m_decoder.Save();
    m_nCheckpointBytes += sizeof(checkpoint) + checkpoint.reference.size() * sizeof(int32_t);
    m_checkpoints.emplace_back(m_nNextRow, std::move(checkpoint));
}

void CTiffFaxRows::DecodeRow(CUnifiedFile& file, int32_t nRow, uint8_t* pRow)
{
    try {
        DecodeRowFrom(file, nRow, pRow);
    } catch (...) {
        // A failed read leaves the decoder inside a row: the next call starts the strip again.
        m_nStrip = -1;
        m_pFile = nullptr;
        throw;
    }
}

void CTiffFaxRows::DecodeRowFrom(CUnifiedFile& file, int32_t nRow, uint8_t* pRow)
{
    m_pFile = &file;
    const int32_t nStrip = nRow / m_layout.nRowsPerStrip;
    const int32_t nInStrip = nRow % m_layout.nRowsPerStrip;
    if (nStrip != m_nStrip) {
        m_checkpoints.clear();
        m_nCheckpointBytes = 0;
        m_bRecord = false;
        StartStrip(nStrip);
    } else if (nInStrip < m_nNextRow) {
        // Back to an earlier row: from the last checkpoint at or before it, recording more
        // checkpoints on the way so that further steps back stay short.
        m_bRecord = true;
        // With checkpoints at rows 0, 32 and 64, a request for row 40 finds 64, steps back to 32
        // and skips 8 rows.
        const auto it = std::upper_bound(m_checkpoints.begin(), m_checkpoints.end(), nInStrip,
                                         [](int32_t n, const auto& entry) { return n < entry.first; });
        if (it == m_checkpoints.begin()) {
            StartStrip(nStrip);
        } else {
            m_decoder.Restore(std::prev(it)->second);
            m_nNextRow = std::prev(it)->first;
        }
    }
    if (m_nNextRow < nInStrip && m_skipRow.empty()) {
        m_skipRow.resize((static_cast<size_t>(m_layout.nWidth) + 7) / 8);
    }
    // Skipped rows must really be decoded: their codes vary in length, and a two-dimensional row
    // is coded against the row above it.
    while (m_nNextRow < nInStrip) {
        MaybeCheckpoint();
        m_decoder.DecodeRow(m_skipRow.data(), m_layout.nWidth);
        ++m_nNextRow;
    }
    MaybeCheckpoint();
    m_decoder.DecodeRow(pRow, m_layout.nWidth);
    ++m_nNextRow;
    m_pFile = nullptr;
}

}  // namespace kv::imaging
