// The codec object: setters, table definition and the start of decoding.
#include "imaging/jpeg/JpegCodec.h"

#include "imaging/jpeg/JpegErrors.h"

#include <algorithm>
#include <cstring>

namespace kv::jpeg {

CJpegCodec::~CJpegCodec() = default;

// Ends a running decode and puts the fields back to their defaults. The assignments leave m_quant
// and m_huffman as they are. The main stream becomes null, so Start refuses until one is set
// again.
void CJpegCodec::ResetForNextStream()
{
    EndDecode();
    m_nKind = kCodecJfif;
    m_nDataFormat = kFormatInterchange;
    m_nProcess = kProcessNone;
    m_nColorType = kColorNone;
    m_nInterleaved = 1;
    m_wRestartInterval = 0;
    m_wRestartRows = 0;
    m_nPredictor = 1;
    m_nPointTransform = 0;
    m_vecComment.clear();
    m_vecSegments.clear();
    m_nThumbWidth = 0;
    m_nThumbHeight = 0;
    m_nThumbFormat = 0;
    m_nThumbLength = 0;
    m_vecThumbPalette.clear();
    m_vecThumbData.clear();
    m_nThumbPosition = 0;
    m_nHeaderEnd = 0;
    m_nQuantPosition = 0;
    m_nHmax = 1;
    m_nVmax = 1;
    m_nWidth = 0;
    m_nHeight = 0;
    m_nDensityUnit = 0;
    m_wDensityX = 0;
    m_wDensityY = 0;
    m_nMcusPerRow = 0;
    m_nMcuRows = 0;
    m_wBlocksPerMcu = 0;
    m_mcuBlocks = {};
    m_wComponents = 3;
    for (int i = 0; i < kMaxComponents; ++i) {
        JpegComponent& c = m_components[static_cast<size_t>(i)];
        c = JpegComponent{};
        c.wId = static_cast<uint16_t>(i + 1);
    }
    m_pMainStream = nullptr;
    m_nMcuRow = 0;
    m_nMcuColumn = 0;
    m_bSawJfif = false;
    m_bDataUsedUp = false;
}

// Sets the component count along with the type. An unknown type changes neither.
bool CJpegCodec::SetColorType(int32_t nType)
{
    switch (nType) {
    case kColorGrey: m_wComponents = 1; break;
    case kColorRgb:
    case kColorYcc: m_wComponents = 3; break;
    case kColorYccInverted:
    case kColorFour: m_wComponents = 4; break;
    default: return JpegFail(kJpegErrColorSpace);
    }
    m_nColorType = nType;
    return true;
}

// Checks only the ranges; whether the table is defined is found out in Start, so selection may
// come before definition.
bool CJpegCodec::SetQuantTableNumber(int nComponent, int nTable)
{
    if (nComponent < 0 || nComponent >= kMaxComponents || nTable < 0 || nTable > 3)
        return JpegFail(kJpegErrQuantId);
    m_components[static_cast<size_t>(nComponent)].nQuantTable = static_cast<int16_t>(nTable);
    return true;
}

// The selectors are stored unchecked and resolved in Start. Each has the form class * 16 + number,
// as JpegDefineHuffmanTable answers it: DC table 1 is 1, AC table 1 is 17.
bool CJpegCodec::SetHuffmanSelectors(int nComponent, int nDc, int nAc)
{
    if (nComponent < 0 || nComponent >= kMaxComponents)
        return JpegFail(kJpegErrHuffmanId);
    m_components[static_cast<size_t>(nComponent)].nDcSelector = static_cast<int16_t>(nDc);
    m_components[static_cast<size_t>(nComponent)].nAcSelector = static_cast<int16_t>(nAc);
    return true;
}

const QuantTable* CJpegCodec::QuantTableAt(int nNumber) const
{
    if (nNumber < 0 || nNumber > 3 || !m_quant[static_cast<size_t>(nNumber)].bDefined)
        return nullptr;
    return &m_quant[static_cast<size_t>(nNumber)];
}

// Because slots are shared, defining AC table 0 replaces DC table 2 in slot 2, and the other way
// round. AC numbers 2 and 3 have no slot and answer -1.
int HuffmanSlot(int nClass, int nNumber)
{
    // DC tables 0..3 use slots 0..3; AC tables 0 and 1 share slots 2 and 3 with DC 2 and 3.
    if (nClass == 0 && nNumber >= 0 && nNumber <= 3)
        return nNumber;
    if (nClass == 1 && nNumber >= 0 && nNumber <= 1)
        return 2 + nNumber;
    return -1;
}

bool JpegDefineQuantTable(CJpegCodec& codec, const int16_t values[64], int nNumber)
{
    if (nNumber < 0 || nNumber > 3)
        return JpegFail(kJpegErrQuantId);
    // All 64 values are checked before the first is stored, so a refused table leaves the earlier
    // one intact.
    for (int i = 0; i < 64; ++i)
        if (values[i] < 1)
            return JpegFail(kJpegErrQuantValue);
    QuantTable& table = codec.m_quant[static_cast<size_t>(nNumber)];
    std::copy(values, values + 64, table.values.begin());
    // Keeps a second copy in the order in which coefficients arrive in the stream: zigZag[2], for
    // example, takes values[8], the first value of the second row.
    for (size_t k = 0; k < 64; ++k)
        table.zigZag[k] = table.values[static_cast<size_t>(kZigZagToNatural[k])];
    table.bDefined = true;
    ++codec.m_nTableDefinitions;
    return true;
}

uint32_t JpegDefineHuffmanTable(CJpegCodec& codec, const uint8_t* pSpec, int nClass, int nNumber)
{
    const int nSlot = HuffmanSlot(nClass, nNumber);
    if (nSlot < 0) {
        JpegFail(kJpegErrHuffmanId);
        return 0xFFFF;
    }
    HuffmanTable& table = codec.m_huffman[static_cast<size_t>(nSlot)];
    // A table repeated unchanged skips the derivation but still counts as a definition. The
    // comparison and the copy read table.spec.size() bytes, so pSpec must supply that many.
    const bool bSame = table.bDefined && table.nClass == nClass && table.nNumber == nNumber &&
        std::memcmp(table.spec.data(), pSpec, table.spec.size()) == 0;
    if (!bSame) {
        std::memcpy(table.spec.data(), pSpec, table.spec.size());
        table.spec[0] = 0;
        if (!DeriveHuffmanTable(table)) {
            // The old specification is already overwritten, so the slot can no longer serve its
            // former table either.
            table.bDefined = false;
            JpegFail(kJpegErrTooManyCodes);
            return 0xFFFF;
        }
    }
    table.nClass = static_cast<uint8_t>(nClass);
    table.nNumber = static_cast<uint8_t>(nNumber);
    table.bDefined = true;
    ++codec.m_nTableDefinitions;
    return static_cast<uint32_t>(nClass * 16 + nNumber);
}

namespace {

// Resolves a selector (class * 16 + number) of the expected class to a defined table.
const HuffmanTable* ResolveHuffman(const CJpegCodec& codec, int nSelector, int nClass)
{
    if (nSelector < 0 || (nSelector >> 4) != nClass)
        return nullptr;
    const int nSlot = HuffmanSlot(nClass, nSelector & 15);
    if (nSlot < 0)
        return nullptr;
    const HuffmanTable& table = codec.m_huffman[static_cast<size_t>(nSlot)];
    // A filled slot is not enough: slot 2 may hold DC table 2 when AC table 0 is wanted, so class
    // and number must match as well.
    if (!table.bDefined || table.nClass != nClass || table.nNumber != (nSelector & 15))
        return nullptr;
    return &table;
}

// Rounds up, for a of zero or more and a positive b: CeilDiv(17, 8) = 24 / 8 = 3.
int32_t CeilDiv(int32_t a, int32_t b)
{
    return (a + b - 1) / b;
}

}  // namespace

// Checks the settings, works out the MCU geometry, then prepares each component for decoding. The
// stream, size, sampling factors and tables must be in place before. A failure part way leaves the
// fields already computed changed, so only a true result makes them usable.
bool CJpegCodec::Start()
{
    if (m_nKind == 0)
        return JpegFail(kJpegErrUnknownKind);
    if (m_pMainStream == nullptr)
        return JpegFail(kJpegErrStream);
    if (m_nDataFormat != kFormatInterchange &&
        !((m_nDataFormat == kFormatAbbreviatedImage || m_nDataFormat == kFormatTablesOnly) && m_nKind == kCodecDizi))
        return JpegFail(kJpegErrDataFormat);
    if (m_nProcess == kProcessLossless) {
        if (m_nKind != kCodecDizi)
            return JpegFail(kJpegErrProcessKind);
    } else if (m_nProcess != kProcessBaseline) {
        return JpegFail(kJpegErrProcess);
    }

    if (m_nColorType < kColorGrey || m_nColorType > kColorFour) {
        if (m_nKind != kCodecJfif)
            return JpegFail(kJpegErrColorSpace);
        // A JFIF stream without a type gets it from its component count. Grey found this way goes
        // on, since the refusal below is reached only when the type was already grey on entry. Odd
        // counts such as 2 also become grey here and are judged by the range check that follows.
        m_nColorType = m_wComponents == 3 ? kColorYcc : m_wComponents == 4 ? kColorYccInverted : kColorGrey;
    } else if (m_nColorType == kColorGrey) {
        // Grey DIZI streams (or a grey type given by the setter) cannot be decoded.
        return JpegFail(kJpegErrNotImplemented);
    }
    if (m_wComponents < 1 || m_wComponents > kMaxComponents)
        return JpegFail(kJpegErrComponentCount);
    if (m_nWidth > kMaxImageSide || m_nHeight > kMaxImageSide)
        return JpegFail(kJpegErrTooLarge);
    if (m_nWidth <= 0 || m_nHeight <= 0)
        return JpegFail(kJpegErrImageSize);

    const bool bBaseline = m_nProcess == kProcessBaseline;
    // Samples along one side of the coded unit: a block of 8 by 8 for baseline, a single sample
    // for lossless.
    const int32_t nUnit = bBaseline ? 8 : 1;
    m_nHmax = 1;
    m_nVmax = 1;
    // The maxima need a pass of their own, because every component's size below depends on the
    // largest factors of all.
    for (int i = 0; i < m_wComponents; ++i) {
        const JpegComponent& c = m_components[static_cast<size_t>(i)];
        if (c.nH < 1 || c.nH > 2 || c.nV < 1 || c.nV > 2)
            return JpegFail(kJpegErrSampling);
        m_nHmax = std::max(m_nHmax, c.nH);
        m_nVmax = std::max(m_nVmax, c.nV);
    }
    if (bBaseline) {
        // An MCU covers 8 * m_nHmax samples across: a width of 101 with a factor of 2 needs
        // CeilDiv(101, 16) = 7 MCUs.
        m_nMcusPerRow = CeilDiv(m_nWidth, 8 * m_nHmax);
        m_nMcuRows = CeilDiv(m_nHeight, 8 * m_nVmax);
        // An interval already set wins over one given in rows. Otherwise 2 rows of 7 MCUs make an
        // interval of 14. The product is formed in 64 bits so that the test sees its true value
        // before it is cut to 16 bits.
        if (m_wRestartInterval == 0 && m_wRestartRows != 0) {
            const int64_t nInterval = static_cast<int64_t>(m_nMcusPerRow) * m_wRestartRows;
            if (nInterval >= 65536)
                return JpegFail(kJpegErrRestartTooLarge);
            m_wRestartInterval = static_cast<uint16_t>(nInterval);
        }
    } else {
        if (m_nPredictor < 1 || m_nPredictor > 7)
            return JpegFail(kJpegErrPredictor);
        if (m_wRestartInterval != 0) {
            // A lossless restart interval must span whole rows: at a width of 100, 300 is accepted
            // and 250 refused.
            if (m_wRestartInterval % m_nWidth != 0)
                return JpegFail(kJpegErrRestartInterval);
        } else if (m_wRestartRows != 0) {
            const int64_t nInterval = static_cast<int64_t>(m_nWidth) * m_wRestartRows;
            if (nInterval >= 65536)
                return JpegFail(kJpegErrRestartTooLarge);
            m_wRestartInterval = static_cast<uint16_t>(nInterval);
        }
    }

    m_wBlocksPerMcu = 0;
    for (int i = 0; i < m_wComponents; ++i) {
        JpegComponent& c = m_components[static_cast<size_t>(i)];
        // The pointers lead into the codec's own table slots, so redefining a table after Start
        // also changes what the components use.
        c.pDc = ResolveHuffman(*this, c.nDcSelector, 0);
        if (c.pDc == nullptr)
            return JpegFail(kJpegErrHuffmanId);
        if (bBaseline) {
            c.pAc = ResolveHuffman(*this, c.nAcSelector, 1);
            if (c.pAc == nullptr)
                return JpegFail(kJpegErrHuffmanId);
            c.pQuant = QuantTableAt(c.nQuantTable);
            if (c.pQuant == nullptr)
                return JpegFail(kJpegErrQuantId);
        }
        c.nDcPredictor = 0;
        // Without interleaving each component keeps the interval it already has.
        if (m_nInterleaved != 0)
            c.wRestartInterval = m_wRestartInterval;
        c.wRestartCountdown = c.wRestartInterval;
        c.nExpectedRestart = 0;
        // The component's share of the image, rounded up: width 101 with nH = 1 under a maximum of
        // 2 gives 51 samples.
        c.nSampleWidth = CeilDiv(m_nWidth * c.nH, m_nHmax);
        c.nSampleHeight = CeilDiv(m_nHeight * c.nV, m_nVmax);
        c.nH32 = c.nH;
        c.nV32 = c.nV;
        c.nBlocksPerMcu = c.nH * c.nV;
        // Pads to whole MCUs. The 51 samples become 7 * 8 = 56, and a full-size component with nH
        // = 2 goes from 101 to 7 * 16 = 112, so both span the same 7 MCUs.
        c.nPaddedWidth = CeilDiv(c.nSampleWidth, c.nH * nUnit) * c.nH * nUnit;
        c.nPaddedHeight = CeilDiv(c.nSampleHeight, c.nV * nUnit) * c.nV * nUnit;
        // Counts blocks without the MCU padding: 101 samples give 13 blocks, although the padded
        // width of 112 holds 14.
        c.nScanBlocksPerRow = CeilDiv(c.nSampleWidth, 8);
        c.nScanBlockRows = CeilDiv(c.nSampleHeight, 8);
        // Tested before any block of this component is entered, so the list never grows past the
        // limit.
        if (m_wBlocksPerMcu + c.nBlocksPerMcu > kMaxBlocksPerMcu)
            return JpegFail(kJpegErrSampling);
        for (int k = 0; k < c.nV; ++k) {
            for (int j = 0; j < c.nH; ++j) {
                // Blocks are listed component by component, each from left to right and top to
                // bottom. Factors 2x2, 1x1, 1x1 give six entries: four for component 0, then one
                // for each of the others.
                McuBlock& block = m_mcuBlocks[m_wBlocksPerMcu++];
                block.nComponent = static_cast<uint8_t>(i);
                // Interleaved data marks every block. Otherwise a component with nV = 2 marks only
                // its lower block row, k == 1.
                block.bFromStream = (m_nInterleaved != 0 || c.nV == 1 || k == 1) ? 1 : 0;
                block.nBlockRow = static_cast<uint8_t>(k);
                block.nBlockColumn = static_cast<uint8_t>(j);
            }
        }
        // With factors limited to 1 and 2, a component is either full size or half size in each
        // direction, which the four cases below cover.
        const bool bHalfH = 2 * c.nH == m_nHmax;
        const bool bHalfV = 2 * c.nV == m_nVmax;
        if (c.nH == m_nHmax && c.nV == m_nVmax)
            c.upsampler = Upsampler::None;
        else if (bHalfH && c.nV == m_nVmax)
            c.upsampler = Upsampler::Horizontal;
        else if (c.nH == m_nHmax && bHalfV)
            c.upsampler = Upsampler::Vertical;
        else if (bHalfH && bHalfV)
            c.upsampler = Upsampler::Both;
        else
            return JpegFail(kJpegErrSampling);
        // A component given its own stream keeps it; the rest share the main one.
        if (c.pStream == nullptr)
            c.pStream = m_pMainStream;
    }
    m_nMcuRow = 0;
    m_nMcuColumn = 0;
    m_bDataUsedUp = false;
    return true;
}

}  // namespace kv::jpeg
