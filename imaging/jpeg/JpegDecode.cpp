// The drivers: one band of MCU rows, or a whole lossless image, into an image description.
#include "imaging/jpeg/JpegBitReader.h"
#include "imaging/jpeg/JpegCodec.h"
#include "imaging/jpeg/JpegErrors.h"
#include "imaging/jpeg/JpegIdct.h"
#include "imaging/jpeg/JpegLossless.h"
#include "imaging/jpeg/JpegUpsample.h"
#include "imaging/jpeg/YccTables.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace kv::jpeg {

namespace {

// The fast pipeline's up-sampling: the same results through the fixed-size routines.
void UpsampleComponentFast(const JpegComponent& c, uint8_t* pPlane, int32_t nStride)
{
    // The inverse transform leaves a sub-sampled component packed in the top left corner of its
    // plane, with rows nMcuWidth apart. The doubling therefore works in place, and the counts
    // passed are the rows or columns that hold samples.
    switch (c.upsampler) {
    case Upsampler::None: break;
    case Upsampler::Horizontal: UpsampleRows8(pPlane, nStride, 8 * c.nV); break;
    case Upsampler::Vertical: UpsampleColumns8(pPlane, nStride, 8 * c.nH); break;
    case Upsampler::Both: UpsampleBoth8(pPlane, nStride); break;
    }
}

// The fast pipeline's output: colour conversion and interleaving straight into the image's
// memory.  Answers false when the image or the colour type needs the general path.
bool WriteMcuDirect(const CJpegCodec& codec, CJpegImage& image, CBandBuffer& band, int32_t nY)
{
    const int32_t nComponents = image.m_nComponents;
    // Null here means the image is not of Pixel kind over memory or the area does not fit. Nothing
    // has been written by then, so the caller can still take the general path.
    uint8_t* pOut = image.DirectPixels(band.m_nX, nY, band.m_nValidWidth, band.m_nValidRows);
    if (pOut == nullptr || nComponents > codec.m_wComponents)
        return false;
    // Output rows follow each other without padding: a 100 pixel wide image with 3 components has
    // rows 300 bytes apart.
    const size_t nOutStride = static_cast<size_t>(image.m_nWidth) * static_cast<size_t>(nComponents);
    const size_t nStride = static_cast<size_t>(band.m_nWidth);
    const int32_t nWidth = band.m_nValidWidth;
    if (nComponents == 1) {
        const uint8_t* pPlane = band.Plane(0);
        if (nWidth == 8 && nStride == 8) {
            // A whole grey MCU: fixed-size copies the compiler inlines.
            for (int32_t r = 0; r < band.m_nValidRows; ++r)
                std::memcpy(pOut + r * nOutStride, pPlane + r * 8, 8);
            return true;
        }
        for (int32_t r = 0; r < band.m_nValidRows; ++r)
            std::memcpy(pOut + r * nOutStride, pPlane + r * nStride, static_cast<size_t>(nWidth));
        return true;
    }
    // Four-component data, or three planes of another colour type, go back to the caller, which
    // converts in the planes and writes through WriteMcu.
    if (nComponents != 3 || codec.m_wComponents != 3 ||
        (codec.m_nColorType != kColorYcc && codec.m_nColorType != kColorRgb))
        return false;
    if (codec.m_nColorType == kColorYcc)
        YccToRgbRows(band.Plane(0), band.Plane(1), band.Plane(2), nStride, pOut, nOutStride, band.m_nValidRows, nWidth);
    else
        InterleaveRows(band.Plane(0), band.Plane(1), band.Plane(2), nStride, pOut, nOutStride, band.m_nValidRows,
                       nWidth);
    return true;
}

// The fast pipeline's output for a whole YCbCr MCU whose chroma is sub-sampled across (4:2:2)
// or both ways (4:2:0): up-sampling fused with the colour conversion, straight into the
// image's memory.  Answers false when the MCU or the image needs the separate steps.
bool WriteMcuDoubled(const CJpegCodec& codec, CJpegImage& image, const CBandBuffer& band, int32_t nY)
{
    // Only whole MCUs qualify, because the fused routine has no width clipping. A partial MCU at
    // the right or bottom edge takes the separate steps.
    if (codec.m_wComponents != 3 || codec.m_nColorType != kColorYcc || image.m_nComponents != 3 ||
        band.m_nWidth != 16 || band.m_nValidWidth != 16 || band.m_nValidRows != band.m_nHeight)
        return false;
    const JpegComponent& cb = codec.m_components[1];
    const Upsampler upsampler = cb.upsampler;
    // The first component must be at full size and both chroma components must be doubled in the
    // same way, since one flag steers the routine for both.
    if (codec.m_components[0].upsampler != Upsampler::None || codec.m_components[2].upsampler != upsampler ||
        (upsampler != Upsampler::Both && upsampler != Upsampler::Horizontal))
        return false;
    uint8_t* pOut = image.DirectPixels(band.m_nX, nY, band.m_nValidWidth, band.m_nValidRows);
    if (pOut == nullptr)
        return false;
    const size_t nOutStride = static_cast<size_t>(image.m_nWidth) * 3;
    const bool bVertical = upsampler == Upsampler::Both;
    // The row count is that of the chroma samples: 16 / 2 = 8 for 4:2:0, and 8 as it stands for
    // 4:2:2, where every chroma row serves one output row.
    YccToRgbDoubled(band.m_pPlanes[0], band.m_pPlanes[1], band.m_pPlanes[2], 16, pOut, nOutStride,
                    bVertical ? band.m_nHeight / 2 : band.m_nHeight, bVertical);
    return true;
}

void UpsampleComponent(const JpegComponent& c, uint8_t* pPlane, int32_t nStride)
{
    switch (c.upsampler) {
    case Upsampler::None: break;
    case Upsampler::Horizontal: UpsampleRows(pPlane, nStride, 8 * c.nH, 8 * c.nV); break;
    case Upsampler::Vertical: UpsampleColumns(pPlane, nStride, 8 * c.nV, 8 * c.nH); break;
    case Upsampler::Both:
        // Rows are doubled first, so the column pass must cover the widened area: 16 * nH columns
        // instead of 8 * nH.
        UpsampleRows(pPlane, nStride, 8 * c.nH, 8 * c.nV);
        UpsampleColumns(pPlane, nStride, 8 * c.nV, 16 * c.nH);
        break;
    }
}

}  // namespace

// Decodes the band that starts at image row nRow and moves nRow on to the next one. nBaseRow is
// the image row that lands on row 0 of the description, so a caller can decode into a window. On
// failure nRow keeps its value, though some MCUs may already be written.
bool JpegDecodeBand(CJpegCodec& codec, CJpegImage& image, int32_t& nRow, int32_t nBaseRow)
{
    const int32_t nMcuWidth = 8 * codec.m_nHmax;
    const int32_t nMcuHeight = 8 * codec.m_nVmax;
    const int32_t nPlanes = codec.m_wComponents;
    CBandBuffer band(nPlanes, nMcuWidth, nMcuHeight);
    // Past the last row there is nothing to do; the call succeeds and leaves nRow alone.
    if (nRow >= codec.m_nHeight)
        return true;
    if (nRow < 0)
        return JpegFail(kJpegErrRegionSize);
    // The last band may be short: with 100 rows and MCUs of 16, the band at row 96 has 4 valid
    // rows.
    band.m_nValidRows = std::min(nMcuHeight, codec.m_nHeight - nRow);
    band.m_nY = nRow;
    // nRow should be a multiple of the MCU height, as the division drops any remainder.
    codec.m_nMcuRow = nRow / nMcuHeight;
    codec.m_nMcuColumn = 0;
    if (!codec.BeginDecodeBand() || !image.BeginBand(nRow - nBaseRow, band.m_nValidRows))
        return false;

    McuBlocks blocks;
    const bool bReference = codec.m_bReference;
    // Where each block of the MCU goes in the band's planes.
    const int nBlocks = std::min<int>(codec.m_wBlocksPerMcu, kMaxBlocksPerMcu);
    uint8_t* apOut[kMaxBlocksPerMcu] = {};
    for (int b = 0; b < nBlocks; ++b) {
        const McuBlock& block = codec.m_mcuBlocks[static_cast<size_t>(b)];
        // With 4:2:0 the fourth luma block (row 1, column 1) starts at 1 * 8 * 16 + 8 = 136. The
        // addresses hold for the whole band because every MCU reuses the same planes.
        apOut[b] = band.Plane(block.nComponent) + block.nBlockRow * 8 * nMcuWidth + block.nBlockColumn * 8;
    }
    for (int32_t x = 0; x < codec.m_nWidth; x += nMcuWidth) {
        codec.m_nMcuColumn = x / nMcuWidth;
        band.m_nX = x;
        band.m_nValidWidth = std::min(nMcuWidth, codec.m_nWidth - x);
        // Data that ends early (a cut-off stream) costs no decoding for the rest of the image.
        if (!codec.m_bDataUsedUp && (codec.m_nInterleaved != 0 || nPlanes == 1) &&
            EntropyDataUsedUp(*codec.m_components[0].pStream))
            codec.m_bDataUsedUp = true;
        // Separate scans do not set the flag here, because each component has its own cursor and
        // the end of the first says nothing about the others. Once set, it also spares the
        // following bands.
        const bool bUsedUp = codec.m_bDataUsedUp;
        if (bUsedUp) {
            // The fill covers the planes at full MCU size, so the up-sampling below is skipped for
            // such an MCU.
            for (int c = 0; c < nPlanes; ++c)
                std::memset(band.Plane(c), 128, static_cast<size_t>(nMcuWidth) * static_cast<size_t>(nMcuHeight));
        } else {
            if (!codec.DecodeMcu(blocks))
                return false;
            if (bReference) {
                for (int b = 0; b < nBlocks; ++b)
                    IdctReference(blocks.coef[b], apOut[b], nMcuWidth);
            } else {
                IdctFastBlocks(blocks.coef, blocks.bHasAc, apOut, nBlocks, nMcuWidth);
            }
        }
        if (!bReference) {
            // This must be tried before the up-sampling, which overwrites the packed chroma
            // samples that the fused routine reads. When it answers false the planes are
            // untouched.
            if (!bUsedUp && WriteMcuDoubled(codec, image, band, nRow - nBaseRow))
                continue;
            if (!bUsedUp)
                for (int c = 0; c < nPlanes; ++c)
                    UpsampleComponentFast(codec.m_components[static_cast<size_t>(c)], band.Plane(c), nMcuWidth);
            if (WriteMcuDirect(codec, image, band, nRow - nBaseRow))
                continue;
        } else if (!bUsedUp) {
            for (int c = 0; c < nPlanes; ++c)
                UpsampleComponent(codec.m_components[static_cast<size_t>(c)], band.Plane(c), nMcuWidth);
        }
        // Both conversions work in place on the full MCU, padding included; WriteMcu then takes
        // only the valid area. With inverted YCbCr the fourth plane stays as decoded.
        if (nPlanes >= 3 && codec.m_nColorType == kColorYcc)
            YccToRgbPlanes(band.Plane(0), band.Plane(1), band.Plane(2), nMcuWidth * nMcuHeight);
        else if (nPlanes >= 3 && codec.m_nColorType == kColorYccInverted)
            YccToRgbPlanesInverted(band.Plane(0), band.Plane(1), band.Plane(2), nMcuWidth * nMcuHeight);
        if (!image.WriteMcu(band, x, nRow - nBaseRow))
            return false;
    }
    // The step is a full MCU height even after a short band, so 100 rows in MCUs of 16 end with
    // nRow at 112.
    nRow += nMcuHeight;
    return true;
}

namespace {

// One lossless difference: its category through the component's DC table, then its bits.
template <bool kReference>
bool DecodeDifference(JpegComponent& c, int32_t& nDiff)
{
    CodecStream& s = *c.pStream;
    const int nCategory = kReference ? RefDecodeSymbol(s, *c.pDc) : FastDecodeSymbol(s, *c.pDc);
    if (nCategory < 0)
        return false;
    if (nCategory > 16)
        return JpegFail(kJpegErrBadHuffmanCode);
    if (nCategory == 16) {
        nDiff = 32768;  // no extra bits (T.81 H.1.2.2)
        return true;
    }
    const uint32_t v = kReference ? RefReadBits(s, nCategory) : FastReadBits(s, nCategory);
    // The bits carry the sign: in category 3, the value 5 stays 5, while 2 lies below 4 and
    // becomes 2 - 7 = -5.
    nDiff = Extend(v, nCategory);
    return true;
}

// ra is the sample to the left, rb the one above and rc the one above left. The shifts round down:
// ra = 10, rb = 5, rc = 8 with predictor 5 gives 10 + (-3 >> 1) = 8. Any selector outside 1 to 6
// gets the average of ra and rb.
int32_t Predict(int nPredictor, int32_t ra, int32_t rb, int32_t rc)
{
    // T.81 Table H.1.
    switch (nPredictor) {
    case 1: return ra;
    case 2: return rb;
    case 3: return rc;
    case 4: return ra + rb - rc;
    case 5: return ra + ((rb - rc) >> 1);
    case 6: return rb + ((ra - rc) >> 1);
    default: return (ra + rb) >> 1;
    }
}

template <bool kReference>
bool DecodeLosslessRows(CJpegCodec& codec, CJpegImage& image, CBandBuffer& rows)
{
    const int32_t nWidth = codec.m_nWidth;
    const size_t nStride = static_cast<size_t>(rows.m_nWidth);
    // True while the row above must not be used for prediction: on the first row and on the first
    // row after a restart marker.
    bool bFreshRow = true;
    for (int32_t r = 0; r < codec.m_nHeight; ++r) {
        // The first component's countdown serves all three and is tested only at row starts. It
        // must hold the interval before the first row, since zero makes the code expect a marker
        // at once.
        if (codec.m_wRestartInterval != 0 && codec.m_components[0].wRestartCountdown == 0) {
            const int nStreams = codec.m_nInterleaved != 0 ? 1 : 3;
            for (int i = 0; i < nStreams; ++i) {
                JpegComponent& c = codec.m_components[static_cast<size_t>(i)];
                CodecStream& s = *c.pStream;
                // Leftover bits of the last byte must go first, as the marker is read as whole
                // bytes.
                DropBits(s);
                const int nFirst = s.StreamGetc();
                const int nSecond = s.StreamGetc();
                // Markers run from D0 to D7 and wrap: after FF D7 the next one expected is FF D0.
                if (nFirst != 0xFF || nSecond != 0xD0 + c.nExpectedRestart)
                    return JpegFail(kJpegErrRestartMarker);
                c.nExpectedRestart = static_cast<uint8_t>((c.nExpectedRestart + 1) & 7);
            }
            codec.m_components[0].wRestartCountdown = codec.m_wRestartInterval;
            bFreshRow = true;
        }
        // The two buffer rows swap roles by parity: row 5 is built in buffer row 1 and predicted
        // from row 4 in buffer row 0.
        const size_t nCur = static_cast<size_t>(r & 1);
        const size_t nPrev = nCur ^ 1;
        for (int32_t x = 0; x < nWidth; ++x) {
            for (int i = 0; i < 3; ++i) {
                JpegComponent& c = codec.m_components[static_cast<size_t>(i)];
                uint8_t* pRow = rows.Plane(i) + nCur * nStride;
                const uint8_t* pAbove = rows.Plane(i) + nPrev * nStride;
                int32_t nPrediction = 0;
                // A fresh row starts from 128, the middle of the 8-bit range, and then predicts
                // from the left whatever the selector says. Later rows take the sample above for
                // their first column, which has no left neighbour.
                if (bFreshRow)
                    nPrediction = x == 0 ? 128 : pRow[x - 1];
                else if (x == 0)
                    nPrediction = pAbove[0];
                else
                    nPrediction = Predict(codec.m_nPredictor, pRow[x - 1], pAbove[x], pAbove[x - 1]);
                int32_t nDiff = 0;
                if (!DecodeDifference<kReference>(c, nDiff))
                    return false;
                // Sums wrap modulo 256: 250 + 10 gives 4, and a difference of 32768 adds nothing.
                // The sample is stored at once because the next column predicts from it.
                pRow[x] = static_cast<uint8_t>((nPrediction + nDiff) & 0xFF);
            }
        }
        bFreshRow = false;
        if (codec.m_wRestartInterval != 0) {
            uint16_t& wCountdown = codec.m_components[0].wRestartCountdown;
            // The countdown is in pixels and falls by a row at a time: with an interval of 200 and
            // a width of 100, the next marker is read after two rows.
            wCountdown = static_cast<uint16_t>(wCountdown >= nWidth ? wCountdown - nWidth : 0);
        }
        if (!image.WriteRow(rows, static_cast<int32_t>(nCur), r))
            return false;
    }
    return true;
}

}  // namespace

// Decodes the whole image in one call, so nRow grows by the full height on success.
bool JpegDecodeLossless(CJpegCodec& codec, CJpegImage& image, int32_t& nRow)
{
    // The lossless decoder handles images of three components.
    if (codec.m_wComponents != 3)
        return JpegFail(kJpegErrComponentCount);
    if (codec.m_nWidth > kLosslessRowWidth)
        return JpegFail(kJpegErrTooLarge);
    // The rows stay with the codec for later images and are replaced only when too narrow. A wider
    // buffer works, as the row stride comes from the buffer and not from the image.
    if (!codec.m_pLosslessRows || codec.m_pLosslessRows->m_nWidth < codec.m_nWidth) {
        try {
            codec.m_pLosslessRows = std::make_unique<CBandBuffer>(3, std::max<int32_t>(codec.m_nWidth, 1), 2);
        } catch (const std::bad_alloc&) {
            // Lack of memory is reported with the codec's own error code like other failures.
            return JpegFail(kJpegErrNoMemory);
        }
    }
    CBandBuffer* pRows = codec.m_pLosslessRows.get();
    const bool bOk = codec.m_bReference ? DecodeLosslessRows<true>(codec, image, *pRows)
                                        : DecodeLosslessRows<false>(codec, image, *pRows);
    if (!bOk)
        return false;
    nRow += codec.m_nHeight;
    return true;
}

}  // namespace kv::jpeg
