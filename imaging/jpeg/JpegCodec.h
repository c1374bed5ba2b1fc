// The JPEG codec's objects: library state, the codec object with its component records and
// table slots, the band buffer and the image description that decoded samples are written to.
//
// Calls answer true for success; a failure throws CImageException with its codec code
// (JpegErrors.h).  The codec reads baseline sequential DCT (SOF0) and lossless (SOF3) streams
// with Huffman coding, in JFIF or the library's own DIZI format.
#pragma once

#include "imaging/jpeg/CodecStream.h"
#include "imaging/jpeg/JpegHuffman.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace kv::jpeg {

// Codec kinds (the codec class registry).
enum JpegCodecKind : int32_t { kCodecAbstract = 1, kCodecJfif = 2, kCodecDizi = 3 };
// Image description kinds (the image class registry).
enum JpegImageKind : int32_t { kImageAbstract = 1, kImageSeparate = 2, kImagePlane = 3, kImagePixel = 4 };

enum JpegDataFormat : int32_t { kFormatInterchange = 0, kFormatAbbreviatedImage = 1, kFormatTablesOnly = 2 };
enum JpegProcess : int32_t { kProcessNone = 0, kProcessBaseline = 1, kProcessLossless = 2 };
enum JpegColorType : int32_t {
    kColorNone = 0,
    kColorGrey = 1,
    kColorRgb = 2,
    kColorYcc = 3,
    kColorYccInverted = 4,  // four components: the first three complemented RGB <-> YCbCr
    kColorFour = 5,         // four components without conversion
};

enum JpegThumbnailFormat : uint8_t { kThumbJpeg = 16, kThumbPalette = 17, kThumbRgb = 18 };

inline constexpr int kMaxBlocksPerMcu = 10;
inline constexpr int kMaxComponents = 4;
inline constexpr int kMaxAppSegments = 15;
inline constexpr int32_t kMaxImageSide = 65535;

// ---- library ---------------------------------------------------------------------------

bool JpegStartLibrary(int32_t nLosslessOption);
void JpegStopLibrary();
int32_t JpegStartCount();
// The class tag of a concrete codec kind ("JFIF", "DIZI"), or nullptr.
const char* JpegClassTag(int32_t nKind);

// ---- band buffer ------------------------------------------------------------------------

class CBandBuffer {
public:
    CBandBuffer(int32_t nPlanes, int32_t nWidth, int32_t nHeight);
    uint8_t* Plane(int i) { return m_pPlanes[i]; }

    int32_t m_nPlanes;
    int32_t m_nWidth;
    int32_t m_nHeight;
    int32_t m_nValidWidth = 0;
    int32_t m_nValidRows = 0;
    int32_t m_nX = 0;
    int32_t m_nY = 0;
    uint8_t* m_pPlanes[kMaxComponents]{};

private:
    std::vector<uint8_t> m_vecStorage;
};

// ---- tables and components -------------------------------------------------------------

struct QuantTable {
    bool bDefined = false;
    std::array<int16_t, 64> values{};  // natural order, each at least 1
    std::array<int16_t, 64> zigZag{};  // the same in zig-zag order, as coefficients arrive
};

enum class Upsampler : uint8_t { None, Horizontal, Vertical, Both };

struct JpegComponent {
    uint16_t wId = 0;
    uint8_t nH = 1;
    uint8_t nV = 1;
    int32_t nSampleWidth = 0;
    int32_t nSampleHeight = 0;
    int32_t nH32 = 1;
    int32_t nV32 = 1;
    int32_t nBlocksPerMcu = 1;
    int32_t nPaddedWidth = 0;
    int32_t nPaddedHeight = 0;
    int16_t nQuantTable = -1;
    const QuantTable* pQuant = nullptr;
    int16_t nDcSelector = -1;  // class * 16 + table number
    int16_t nAcSelector = -1;
    const HuffmanTable* pDc = nullptr;
    const HuffmanTable* pAc = nullptr;
    int32_t nDcPredictor = 0;
    CodecStream* pStream = nullptr;  // the main stream, or pClone
    CodecStreamPtr pClone;           // separate scans: own cursor over the same data
    CodecStreamPtr pSpill;           // separate scans with V = 2: first block rows of a band
    uint16_t wRestartInterval = 0;   // the interval in force at the component's scan
    uint16_t wRestartCountdown = 0;
    uint8_t nExpectedRestart = 0;
    int32_t nDataPosition = 0;
    Upsampler upsampler = Upsampler::None;
    // Separate scans: blocks per block row and block rows present in the scan's data.
    int32_t nScanBlocksPerRow = 0;
    int32_t nScanBlockRows = 0;
};

struct AppSegment {
    std::vector<uint8_t> data;
    uint16_t wLength = 0;
    int32_t nPosition = 0;
    uint8_t nMarker = 0;
};

struct McuBlock {
    uint8_t nComponent = 0;
    uint8_t bFromStream = 1;  // 1: entropy-coded data in the MCU pass, 0: the spill stream
    uint8_t nBlockRow = 0;    // block row and column inside the component's MCU part
    uint8_t nBlockColumn = 0;
};

// Ten blocks of coefficients in natural order, already dequantised, with a flag per block
// telling whether any AC coefficient was decoded (the inverse transform takes a short cut).
struct McuBlocks {
    alignas(32) int16_t coef[kMaxBlocksPerMcu][64];
    bool bHasAc[kMaxBlocksPerMcu];
};

class CJpegImage;

// ---- the codec object -------------------------------------------------------------------

class CJpegCodec {
public:
    CJpegCodec() = default;
    ~CJpegCodec();  // Destroy
    CJpegCodec(const CJpegCodec&) = delete;
    CJpegCodec& operator=(const CJpegCodec&) = delete;

    // Codec methods.
    bool Start();
    bool ReadHeaders();
    bool EndDecode();
    bool DecodeMcu(McuBlocks& blocks);
    bool BeginDecodeBand();
    // Returns every field a stream's headers set to the value of a new object, keeping the
    // table slots as they are: the next stream then reads with the tables defined so far.
    void ResetForNextStream();

    // Setters (all answer true unless noted) and getters.
    void SetDataFormat(int32_t nFormat) { m_nDataFormat = nFormat; }
    int32_t DataFormat() const { return m_nDataFormat; }
    void SetMainStream(CodecStream* pStream) { m_pMainStream = pStream; }
    CodecStream* MainStream() const { return m_pMainStream; }
    void SetProcess(int32_t nProcess) { m_nProcess = nProcess; }
    int32_t Process() const { return m_nProcess; }
    bool SetColorType(int32_t nType);  // 10020 for a type outside 1..5
    int32_t ColorType() const { return m_nColorType; }
    int32_t ComponentCount() const { return m_wComponents; }
    void SetInterleaved(int32_t nFlag) { m_nInterleaved = nFlag; }
    void SetRestartRows(uint16_t wRows) { m_wRestartRows = wRows; }
    bool SetQuantTableNumber(int nComponent, int nTable);  // 10016 outside 0..3
    bool SetHuffmanSelectors(int nComponent, int nDc, int nAc);
    void SetImageSize(int32_t nWidth, int32_t nHeight)
    {
        m_nWidth = nWidth;
        m_nHeight = nHeight;
    }
    int32_t Width() const { return m_nWidth; }
    int32_t Height() const { return m_nHeight; }
    void SetDensity(int32_t nUnit, uint16_t wX, uint16_t wY)
    {
        m_nDensityUnit = nUnit;
        m_wDensityX = wX;
        m_wDensityY = wY;
    }
    int32_t DensityUnit() const { return m_nDensityUnit; }
    uint16_t DensityX() const { return m_wDensityX; }
    uint16_t DensityY() const { return m_wDensityY; }
    // The quantisation table by number, nullptr when undefined.
    const QuantTable* QuantTableAt(int nNumber) const;
    const std::vector<uint8_t>& Comment() const { return m_vecComment; }
    const std::vector<AppSegment>& AppSegments() const { return m_vecSegments; }
    const JpegComponent& Component(int i) const { return m_components[i]; }
    int32_t MaxH() const { return m_nHmax; }
    int32_t MaxV() const { return m_nVmax; }
    // 1: bands of 8 * Vmax rows; 2: the whole image at once.
    int32_t DeliveryMode() const { return m_nProcess == kProcessLossless ? 2 : 1; }
    // Selects the plain reference pipeline (bit reader, inverse transform) instead of the fast one.
    void SetReferencePipeline(bool bReference) { m_bReference = bReference; }
    bool ReferencePipeline() const { return m_bReference; }

    // --- state (the codec's fields, in their original order) ---
    int32_t m_nKind = kCodecJfif;
    int32_t m_nDataFormat = kFormatInterchange;
    int32_t m_nProcess = kProcessNone;
    int32_t m_nColorType = kColorNone;
    int32_t m_nInterleaved = 1;
    uint16_t m_wRestartInterval = 0;
    uint16_t m_wRestartRows = 0;
    uint8_t m_nPredictor = 1;
    uint8_t m_nPointTransform = 0;
    std::vector<uint8_t> m_vecComment;
    std::vector<AppSegment> m_vecSegments;
    uint8_t m_nThumbWidth = 0;
    uint8_t m_nThumbHeight = 0;
    uint8_t m_nThumbFormat = 0;
    int32_t m_nThumbLength = 0;
    std::vector<uint8_t> m_vecThumbPalette;
    std::vector<uint8_t> m_vecThumbData;
    int32_t m_nThumbPosition = 0;
    int32_t m_nHeaderEnd = 0;
    int32_t m_nQuantPosition = 0;
    uint8_t m_nHmax = 1;
    uint8_t m_nVmax = 1;
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    int32_t m_nDensityUnit = 0;
    uint16_t m_wDensityX = 0;
    uint16_t m_wDensityY = 0;
    int32_t m_nMcusPerRow = 0;
    int32_t m_nMcuRows = 0;
    uint16_t m_wBlocksPerMcu = 0;
    std::array<McuBlock, kMaxBlocksPerMcu> m_mcuBlocks{};
    uint16_t m_wComponents = 3;
    std::array<JpegComponent, kMaxComponents> m_components{};
    std::array<HuffmanTable, 4> m_huffman{};
    std::array<QuantTable, 4> m_quant{};
    CodecStream* m_pMainStream = nullptr;

    // Decoding position: the MCU row and column being decoded (separate scans need them to
    // know which blocks exist in the data).
    int32_t m_nMcuRow = 0;
    int32_t m_nMcuColumn = 0;
    bool m_bReference = false;
    bool m_bSawJfif = false;  // an APP0 JFIF header was read
    // The interleaved (or only) scan's data ended before the image did: the remaining MCUs are those
    // of all-zero coefficients (every sample 128 before colour conversion), not decoded.
    bool m_bDataUsedUp = false;
    // Lossless data: the decoder's two rows (the current one and the one above), made on
    // first use.
    std::unique_ptr<CBandBuffer> m_pLosslessRows;
    // Counts quantisation and Huffman table definitions (a stream defined tables of its own
    // when it moved during its headers).
    uint32_t m_nTableDefinitions = 0;

private:
    friend class CJpegHeaderReader;
    bool VerifyRestart(JpegComponent& component);
    bool DecodeBlock(JpegComponent& component, int16_t* pCoef, bool& bHasAc);
    bool CountDownRestart(JpegComponent& component);
};

using CJpegCodecPtr = std::unique_ptr<CJpegCodec>;

CJpegCodecPtr JpegCreateCodec(int32_t nKind);
bool JpegChangeKind(CJpegCodec& codec, int32_t nKind);
bool JpegDefineQuantTable(CJpegCodec& codec, const int16_t values[64], int nNumber);
// Answers class * 16 + number in the low 16 bits; a failure throws.
uint32_t JpegDefineHuffmanTable(CJpegCodec& codec, const uint8_t* pSpec273, int nClass, int nNumber);
// The slot that a Huffman table of this class and number lives in, or -1.
int HuffmanSlot(int nClass, int nNumber);

// ---- the image description --------------------------------------------------------------

class CJpegImage {
public:
    explicit CJpegImage(int32_t nKind) : m_nKind(nKind) { }

    bool Validate() const;
    // Writes the valid area of an MCU band buffer at (x, y) of the image.
    bool WriteMcu(const CBandBuffer& band, int32_t nX, int32_t nY);
    // Writes one row of a lossless image from the planes of the band buffer's row nBufferRow.
    bool WriteRow(const CBandBuffer& band, int32_t nBufferRow, int32_t nY);
    // Before a band of rows [nFirstRow, nFirstRow + nRows): loads window streams.
    bool BeginBand(int32_t nFirstRow, int32_t nRows);
    bool Flush();
    // For a Pixel image over a memory stream: the address of pixel (x, y) when the area of
    // nColumns x nRows pixels from there lies inside the memory, else nullptr.
    uint8_t* DirectPixels(int32_t nX, int32_t nY, int32_t nColumns, int32_t nRows) const;

    int32_t m_nKind;
    int32_t m_nStreams = 0;
    std::array<CodecStream*, kMaxComponents> m_pStreams{};
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    int32_t m_nDensityUnit = 0;
    uint16_t m_wDensityX = 0;
    uint16_t m_wDensityY = 0;
    int32_t m_nRegionX = 0;
    int32_t m_nRegionY = 0;
    int32_t m_nRegionWidth = 0;
    int32_t m_nRegionHeight = 0;
    int32_t m_nComponents = 3;
    int32_t m_nColorType = kColorRgb;
    int32_t m_nOffset = 0;  // byte offset of the image within its stream

private:
    bool WriteSamples(CodecStream& stream, int64_t nOffset, const uint8_t* pSamples, int32_t nCount);
};

using CJpegImagePtr = std::unique_ptr<CJpegImage>;

CJpegImagePtr JpegCreateImage(int32_t nKind);

// ---- drivers ---------------------------------------------------------------------------

bool JpegDecodeBand(CJpegCodec& codec, CJpegImage& image, int32_t& nRow, int32_t nBaseRow);
bool JpegDecodeLossless(CJpegCodec& codec, CJpegImage& image, int32_t& nRow);

}  // namespace kv::jpeg
