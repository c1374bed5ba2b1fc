// The rows of a Group 3 or Group 4 page, decoded one at a time.
//
// Only the current strip's decoder is held: its compressed bytes come through the decoder's
// fixed window and no strip of decoded rows is kept, so memory follows the row width, not the
// strip or page height.  Rows are cheapest read top to bottom; coming back to an earlier row
// of the strip decodes again from the nearest checkpoint, which are recorded (every few rows,
// within a budget) once a strip has been read backwards.
#pragma once

#include "imaging/UnifiedFile.h"
#include "imaging/fax/FaxDecoder.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace kv::imaging {

struct FaxPageLayout {
    FaxCoding eCoding = FaxCoding::Group3OneD;
    int32_t nFillOrder = 1;
    int32_t nWidth = 0;
    int32_t nRowsPerStrip = 1;
};

class CTiffFaxRows {
public:
    // The strips' offsets and byte counts (already limited to the file) stay the caller's.
    // The decoder's diagnostic lines go to sink.
    CTiffFaxRows(const FaxPageLayout& layout, const std::vector<int64_t>& offsets, const std::vector<int64_t>& counts,
                 DiagnosticSink sink = {});
    CTiffFaxRows(const CTiffFaxRows&) = delete;
    CTiffFaxRows& operator=(const CTiffFaxRows&) = delete;

    // Decodes page row nRow into pRow: (width + 7) / 8 bytes, 1 for black.
    void DecodeRow(CUnifiedFile& file, int32_t nRow, uint8_t* pRow);
    // Bytes the checkpoints of the current strip hold.
    size_t CheckpointBytes() const { return m_nCheckpointBytes; }

private:
    static constexpr int32_t kCheckpointRows = 32;
    static constexpr size_t kCheckpointBudget = size_t{16} * 1024 * 1024;

    void DecodeRowFrom(CUnifiedFile& file, int32_t nRow, uint8_t* pRow);
    void StartStrip(int32_t nStrip);
    void MaybeCheckpoint();
    size_t ReadStrip(uint64_t nOffset, uint8_t* pDest, size_t nMax);

    FaxPageLayout m_layout;
    const std::vector<int64_t>& m_offsets;
    const std::vector<int64_t>& m_counts;
    CUnifiedFile* m_pFile = nullptr;
    CFaxDecoder m_decoder;
    int32_t m_nStrip = -1;
    int32_t m_nNextRow = 0;  // strip-relative row the decoder decodes next
    bool m_bRecord = false;
    std::vector<std::pair<int32_t, FaxCheckpoint>> m_checkpoints;
    size_t m_nCheckpointBytes = 0;
    std::vector<uint8_t> m_skipRow;
};

}  // namespace kv::imaging
