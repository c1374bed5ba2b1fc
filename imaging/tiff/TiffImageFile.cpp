/*
 * Opens one page of a TIFF file and reads rectangles of it into image buffers. The calls go
 * SelectPage, ReadHeader, then ReadRegion as often as needed: the header step checks the page and
 * fills the image model, m_layout and the strip lists, and ReadRegion picks a reader by
 * compression and relies on those checks. Decoders and row buffers are made on first use and kept
 * between regions, so that successive bands go on where the last one stopped; ResetDecoders drops
 * them when a header is read.
 */
#include "imaging/tiff/TiffImageFile.h"

#include "imaging/ImageException.h"
#include "imaging/tiff/TiffRowCopy.h"
#include "imaging/tiff/TiffTags.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace kv::imaging {
namespace {

// Values of the PhotometricInterpretation tag; ReadHeaderFromFile refuses a page with any other
// value.
enum Photometric : int32_t {
    kWhiteIsZero = 0,
    kBlackIsZero = 1,
    kRgb = 2,
    kPalette = 3,
    kYCbCr = 6,
};

constexpr int32_t kResolutionUnitCentimetre = 3;
// T4Options bit 0: two-dimensional coding; bit 1 (and T6Options bit 1): uncompressed mode.
constexpr int32_t kT4TwoDimensional = 1;
constexpr int32_t kFaxUncompressedMode = 2;

bool IsFax(int32_t nCompression)
{
    return nCompression == kCompressionCcittG3 || nCompression == kCompressionCcittG4;
}

// A float value in 16.16 fixed point, truncated and held inside the 32-bit range.
int32_t FixedFromDouble(double d)
{
    // NaN and the infinities have no integer value and become 0.
    if (!std::isfinite(d)) {
        return 0;
    }
    d = std::trunc(d);
    // Converting a double outside the int32_t range is undefined in C++, so both ends are clamped
    // before the cast.
    if (d >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
        return std::numeric_limits<int32_t>::max();
    }
    if (d <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(d);
}

// The coding of a fax page; refuses uncompressed mode with -3507.
FaxCoding ReadFaxCoding(const CTiffDirectory& dir, int32_t nCompression)
{
    const int32_t nTag = nCompression == kCompressionCcittG4 ? kTagT6Options : kTagT4Options;
    // FindTag is asked first because TagInt answers -1 for an absent tag, which has every bit set
    // and would look like uncompressed mode.
    const int32_t nOptions = IsFax(nCompression) && dir.FindTag(nTag) != nullptr ? dir.TagInt(nTag, 1) : 0;
    if ((nOptions & kFaxUncompressedMode) != 0) {
        throw CImageException(kImageErrCompression);
    }
    if (nCompression == kCompressionCcittG4) {
        return FaxCoding::Group4;
    }
    return (nOptions & kT4TwoDimensional) != 0 ? FaxCoding::Group3TwoD : FaxCoding::Group3OneD;
}

bool Fits(int64_t nBytes)
{
    return nBytes >= 0 && nBytes <= static_cast<int64_t>(kMaxBlockBytes);
}

}  // namespace

CTiffImageFile::CTiffImageFile(int32_t nDefaultX, int32_t nDefaultY) : CImageFile(nDefaultX, nDefaultY) { }

CTiffImageFile::~CTiffImageFile() = default;

void CTiffImageFile::SetOption(int32_t nValue)
{
    CImageFile::SetOption(nValue);
    if (m_pJpeg != nullptr) {
        m_pJpeg->SetOption(nValue);
    }
}

// Only notes which page to read; nothing happens to the file until ReadHeader. Offset 0 means the
// first page and starts a new walk, so the record of visited pages is emptied.
void CTiffImageFile::SelectPage(int64_t nDirectoryOffset, int32_t nSubfile)
{
    m_nBaseOffset = nDirectoryOffset;
    m_nSubfile = nSubfile;
    if (nDirectoryOffset == 0) {
        m_visitedPages.clear();
    }
}

// Gives the offset to pass to SelectPage for the following page, or 0 at the end. If the pages at
// 8 and 500 link to each other, page 8 leads to 500, but after 500 the link to 8 is found in
// m_visitedPages and the walk stops.
int64_t CTiffImageFile::NextPageOffset() const
{
    if (m_pDirectory == nullptr) {
        return 0;
    }
    const int64_t nNext = m_pDirectory->NextDirectoryOffset();
    // A link back to a page already read, or out of the file, ends the chain like a 0.
    if (nNext == 0 || m_visitedPages.contains(nNext) || nNext == m_pDirectory->Offset() || nNext + 2 > m_nFileSize) {
        return 0;
    }
    return nNext;
}

// Must run before the strip lists or the compressed strip change hands: m_pFaxRows holds
// references to m_stripOffsets and m_stripCounts, and m_pStripDecoder reads from
// m_compressedStrip. A cached strip of -1 matches no strip, so the next coded read starts afresh.
void CTiffImageFile::ResetDecoders()
{
    m_pFaxRows.reset();
    m_faxRow.Free();
    m_nCachedStrip = -1;
    m_compressedStrip.Free();
    m_nCompressedBytes = 0;
    m_decodedStrip.Free();
    m_scratchRow.Free();
    m_pJpeg.reset();
    m_pStripDecoder.reset();
    m_bStripDecoding = false;
    m_nDecodedBytes = 0;
    m_nPredictedBytes = 0;
}

// Strips are numbered from 1 here, while the vectors and the readers count from 0; a number
// outside the page gives -1.
int64_t CTiffImageFile::StripOffset(int32_t nStrip) const
{
    if (nStrip < 1 || static_cast<size_t>(nStrip) > m_stripOffsets.size()) {
        return -1;
    }
    return m_stripOffsets[static_cast<size_t>(nStrip - 1)];
}

int64_t CTiffImageFile::StripByteCount(int32_t nStrip) const
{
    if (nStrip < 1 || static_cast<size_t>(nStrip) > m_stripCounts.size()) {
        return -1;
    }
    return m_stripCounts[static_cast<size_t>(nStrip - 1)];
}

void CTiffImageFile::ReadHeader(CUnifiedFile& file)
{
    // No strip cache or JPEG object of another page may survive a new header.
    ResetDecoders();
    m_bUndecodedStrip = false;
    // The file is borrowed, not owned, and must outlive the later ReadRegion and StripToMemoryFile
    // calls.
    m_pFile = &file;
    m_stripOffsets.clear();
    m_stripCounts.clear();
    m_format = {};
    m_bounds = {};
    try {
        CFileStateGuard guard(file);
        ReadHeaderFromFile(file);
    } catch (...) {
        // With no file and no pixel type, ReadRegion refuses to work on a page whose header
        // failed.
        m_pFile = nullptr;
        m_format = {};
        throw;
    }
}

void CTiffImageFile::ReadHeaderFromFile(CUnifiedFile& file)
{
    m_pDirectory.reset();
    file.Seek(m_nBaseOffset, SeekOrigin::Begin);
    auto pDirectory = std::make_unique<CTiffDirectory>();
    CTiffDirectory& dir = *pDirectory;
    // Moving the pointer leaves the directory object where it is, so dir stays valid.
    m_pDirectory = std::move(pDirectory);
    m_nFileSize = file.Size();
    dir.ReadDirectory(file, m_nBaseOffset);
    // The offset is recorded after the read because a base offset of 0 is only then resolved to
    // the first directory's real position.
    m_visitedPages.insert(dir.Offset());

    const CTiffTag* pCounts = dir.FindTag(kTagStripByteCounts);
    if (pCounts == nullptr) {
        throw CImageException(kImageErrStructure);
    }
    m_nDataSize = 0;
    for (uint32_t i = 1; i <= pCounts->TagCount(); ++i) {
        // The cast turns a count of 2^31 or more, which arrives as a negative int, back into its
        // unsigned value before it is added.
        m_nDataSize += static_cast<uint32_t>(pCounts->ValueInt(i));
    }
    m_nDataOffset = static_cast<uint32_t>(dir.TagInt(kTagStripOffsets, 1));

    const int32_t nWidth = dir.TagInt(kTagImageWidth, 1);
    const int32_t nHeight = dir.TagInt(kTagImageLength, 1);
    const int32_t nPhotometric = dir.TagInt(kTagPhotometric, 1);
    int32_t nBitsPerSample = dir.TagInt(kTagBitsPerSample, 1);
    m_nSubfile = dir.TagInt(kTagNewSubfileType, 1);
    // A missing Compression tag means uncompressed, so the -1 that TagInt would give must not be
    // used.
    m_nCompression = dir.FindTag(kTagCompression) != nullptr ? dir.TagInt(kTagCompression, 1) : kCompressionNone;

    if (m_nCompression != kCompressionNone && !IsFax(m_nCompression) && m_nCompression != kCompressionJpegOld &&
        m_nCompression != kCompressionJpeg && !IsCodedCompression(m_nCompression)) {
        throw CImageException(kImageErrCompression);
    }
    m_layout.eFaxCoding = ReadFaxCoding(dir, m_nCompression);
    // TIFF's default for BitsPerSample is 1, applied here to grey and bilevel pages. An RGB or
    // palette page without the tag has -1 at this point and is refused below.
    if ((nPhotometric == kWhiteIsZero || nPhotometric == kBlackIsZero) && dir.FindTag(kTagBitsPerSample) == nullptr) {
        nBitsPerSample = 1;
    } else if (nBitsPerSample != 1 && nBitsPerSample != 8) {
        throw CImageException(kImageErrUnsupportedLayout);
    }

    ClearDescription();
    if (const CTiffTag* pText = dir.FindTag(kTagImageDescription); pText != nullptr && pText->TagCount() >= 1) {
        const auto* pBytes = dynamic_cast<const CTiffByteTag*>(pText);
        if (pBytes != nullptr) {
            const auto* pData = reinterpret_cast<const char*>(pBytes->Bytes().data());
            // The text need not end in a zero byte, so strnlen stops at the tag's count. The
            // second argument is 16 bits wide and is held at 0xFFFF.
            SetDescription(std::string(pData, ::strnlen(pData, pText->TagCount())),
                           static_cast<uint16_t>(std::min<uint32_t>(pText->TagCount(), 0xFFFF)));
        }
    }

    int32_t nPixelType = 0;
    switch (nPhotometric) {
    case kWhiteIsZero:
    case kBlackIsZero: nPixelType = nBitsPerSample == 1 ? Bilevel : Gray8; break;
    case kRgb: nPixelType = Rgb24; break;
    case kPalette:
        // One-bit palette data would be read as 8-bit indexes past the end of each row.
        if (nBitsPerSample != 8) {
            throw CImageException(kImageErrUnsupportedLayout);
        }
        nPixelType = Palette8;
        break;
    case kYCbCr:
        // The uncompressed and coded readers copy samples without converting colours, so YCbCr is
        // accepted from JPEG pages alone.
        if (m_nCompression != kCompressionJpegOld && m_nCompression != kCompressionJpeg) {
            throw CImageException(kImageErrCompression);
        }
        nPixelType = Rgb24;
        break;
    default: throw CImageException(kImageErrUnsupportedLayout);
    }
    // Fax codes describe bilevel rows only (libtiff refuses other pages too).
    if (IsFax(m_nCompression) && nPixelType != Bilevel) {
        throw CImageException(kImageErrCompression);
    }

    Resolution resolution{DefaultResolutionX(), DefaultResolutionY()};
    if (dir.FindTag(kTagXResolution) != nullptr) {
        // Resolutions are kept in 16.16 fixed point: 300 per inch becomes 300 * 65536 = 19660800.
        resolution.nX = FixedFromDouble(static_cast<double>(dir.TagFloat(kTagXResolution, 1)) * 65536.0);
    }
    if (dir.FindTag(kTagYResolution) != nullptr) {
        resolution.nY = FixedFromDouble(static_cast<double>(dir.TagFloat(kTagYResolution, 1)) * 65536.0);
    }
    if (dir.FindTag(kTagResolutionUnit) != nullptr && dir.TagInt(kTagResolutionUnit, 1) == kResolutionUnitCentimetre) {
        // Dots per centimetre become dots per inch: 100 turns into 254. The product is clamped
        // again, as it may have grown past 32 bits.
        resolution.nX = FixedFromDouble(resolution.nX * 2.54);
        resolution.nY = FixedFromDouble(resolution.nY * 2.54);
    }

    // Sides beyond what the image model describes, and pages beyond the page limit, are
    // refused rather than clamped, so every figure a caller reads agrees with the rows.
    if (nWidth < 1 || nHeight < 1 || nWidth > kMaxModelSide || nHeight > kMaxModelSide ||
        int64_t{nWidth} * nHeight > m_nMaxPagePixels || !Fits(RowBytesOf(nWidth, nPixelType))) {
        throw CImageException(kImageErrStructure);
    }
    std::shared_ptr<const ColorTable> pColors;
    if (nPixelType == Palette8) {
        if (const CTiffTag* pMap = dir.FindTag(kTagColorMap)) {
            const uint32_t nEntries = std::min<uint32_t>(pMap->TagCount() / 3, 32767);
            // The map lists all reds, then all greens, then all blues, as 16-bit values whose high
            // byte is kept. With 768 values a third is 256, so entry 0 takes values 1, 257 and
            // 513. The third is kept apart from nEntries because capping the entries must not move
            // where green and blue begin.
            const uint32_t nThird = pMap->TagCount() / 3;
            std::vector<RgbEntry> entries(nEntries);
            for (uint32_t i = 0; i < nEntries; ++i) {
                entries[i] = {static_cast<uint8_t>(pMap->ValueInt(i + 1) >> 8),
                              static_cast<uint8_t>(pMap->ValueInt(nThird + i + 1) >> 8),
                              static_cast<uint8_t>(pMap->ValueInt(2 * nThird + i + 1) >> 8)};
            }
            pColors = std::make_shared<const ColorTable>(std::move(entries));
        }
    } else if (nPixelType == Gray8) {
        pColors = ColorTable::StandardGray();
    }
    // The model has to be set before ReadLayout, which takes the page's width and height from
    // m_bounds.
    SetModel(nWidth, nHeight, nPixelType, resolution, std::move(pColors));

    m_layout.nPhotometric = nPhotometric;
    m_layout.nBitsPerSample = nBitsPerSample;
    ReadLayout(m_nFileSize);
    if (IsCodedCompression(m_nCompression)) {
        // This check comes last: it needs the strip lists from ReadLayout, and it replaces the
        // predictor that ReadLayout resets to 1.
        CheckCodedPage(file);
    }
}

// Works out how rows lie in the file and where each strip is. The readers index the strip lists
// and size their buffers from these figures without testing them again, so a page that does not
// add up must be refused here.
void CTiffImageFile::ReadLayout(int64_t nFileSize)
{
    const CTiffDirectory& dir = *m_pDirectory;
    const int32_t nHeight = m_bounds.nBottom;
    PageLayout& layout = m_layout;

    const int32_t nSamples = dir.FindTag(kTagSamplesPerPixel) != nullptr ? dir.TagInt(kTagSamplesPerPixel, 1) : 1;
    if (nSamples < 1) {
        throw CImageException(kImageErrStructure);
    }
    layout.nSamplesPerPixel = nSamples;
    // Samples in separate planes would be read as interleaved ones: wrong pixels throughout.
    const bool bJpegPage = m_nCompression == kCompressionJpegOld || m_nCompression == kCompressionJpeg;
    // An absent PlanarConfiguration gives -1 and passes as interleaved, which is TIFF's default.
    // JPEG pages are not held to this rule.
    if (!bJpegPage && nSamples > 1 && dir.TagInt(kTagPlanarConfiguration, 1) == 2) {
        throw CImageException(kImageErrUnsupportedLayout);
    }
    // Absent, 0 or more than the height (2^32 - 1 is common) all mean one strip.
    const int32_t nRows = dir.TagInt(kTagRowsPerStrip, 1);
    layout.nRowsPerStrip = nRows >= 1 && nRows <= nHeight ? nRows : nHeight;
    // Anything but 2, an absent tag included, is the normal bit order.
    layout.nFillOrder = dir.TagInt(kTagFillOrder, 1) == 2 ? 2 : 1;
    layout.nPredictor = 1;
    // File rows are padded to whole bytes: 10 bilevel pixels take (10 + 7) / 8 = 2 bytes, and 100
    // RGB pixels take 300.
    layout.nFileRowBytes = (int64_t{m_bounds.nRight} * nSamples * layout.nBitsPerSample + 7) / 8;
    if (!Fits(layout.nFileRowBytes + 2)) {
        throw CImageException(kImageErrStructure);
    }

    const CTiffTag* pOffsets = dir.FindTag(kTagStripOffsets);
    const CTiffTag* pCounts = dir.FindTag(kTagStripByteCounts);
    // pCounts cannot be null here, since ReadHeaderFromFile refuses a page without that tag.
    const uint32_t nAvailable = pOffsets != nullptr ? std::min(pOffsets->TagCount(), pCounts->TagCount()) : 0;
    // Division rounding up: 100 rows at 30 per strip need (100 + 29) / 30 = 4 strips.
    const int64_t nNeeded = (int64_t{nHeight} + layout.nRowsPerStrip - 1) / layout.nRowsPerStrip;
    if (nAvailable < 1 || (!bJpegPage && nAvailable < nNeeded)) {
        throw CImageException(kImageErrStructure);
    }
    // JPEG pages keep every strip that has both an offset and a count, whatever the row figures
    // say; other pages drop strips beyond the image's height.
    const auto nStrips = static_cast<size_t>(bJpegPage ? nAvailable : nNeeded);
    m_stripOffsets.resize(nStrips);
    m_stripCounts.resize(nStrips);
    layout.nLargestStrip = 0;
    for (size_t i = 0; i < nStrips; ++i) {
        // Offsets and counts are unsigned in the file, so values from 2^31 up are restored by the
        // cast before they are compared.
        const int64_t nOffset = static_cast<uint32_t>(pOffsets->ValueInt(static_cast<uint32_t>(i + 1)));
        const int64_t nCount = static_cast<uint32_t>(pCounts->ValueInt(static_cast<uint32_t>(i + 1)));
        if (nOffset > nFileSize) {
            throw CImageException(kImageErrStructure);
        }
        // Uncompressed strips must be announced long enough for their rows (a file cut
        // short still delivers what it holds).
        const int64_t nStripRows =
            std::min<int64_t>(layout.nRowsPerStrip, nHeight - static_cast<int64_t>(i) * layout.nRowsPerStrip);
        // The last strip may be short: with 100 rows at 30 per strip the fourth needs bytes for
        // only 10 rows.
        if (m_nCompression == kCompressionNone && nCount < nStripRows * layout.nFileRowBytes) {
            throw CImageException(kImageErrStructure);
        }
        // A strip announced longer than the file delivers what the file holds.
        m_stripOffsets[i] = nOffset;
        // The offset was checked against the file size above, so the difference is never negative;
        // a strip starting exactly at the end of the file gets a count of 0.
        m_stripCounts[i] = std::min(nCount, nFileSize - nOffset);
        // StartCodedStrip sizes its compressed buffer by this figure, so it must cover the longest
        // strip after the cut.
        layout.nLargestStrip = std::max(layout.nLargestStrip, m_stripCounts[i]);
    }
}

void CTiffImageFile::ReadRegion(CImageBuffer& buffer)
{
    // A pixel type of 0 means that no header has been read successfully.
    if (m_pFile == nullptr || m_pDirectory == nullptr || m_format.nPixelType == 0) {
        throw CImageException(kImageErrStructure);
    }
    switch (m_nCompression) {
    case kCompressionNone: ReadUncompressed(buffer); break;
    case kCompressionCcittG3:
    case kCompressionCcittG4: ReadFax(buffer); break;
    case kCompressionJpegOld:
    case kCompressionJpeg: ReadJpegRegion(buffer); break;
    // The header let through only known compressions, so what remains here are the strip-coded
    // ones.
    default: ReadCoded(buffer); break;
    }
}

// Rounds down to the byte that holds pixel nX0. For bilevel pixel 13 it gives 1, and the 5 bits
// left over are dealt with when the row is copied.
int64_t CTiffImageFile::SkipBytes(int32_t nX0) const
{
    return int64_t{nX0} * m_layout.nSamplesPerPixel * m_layout.nBitsPerSample / 8;
}

// Counts the bytes from the one SkipBytes finds up to the last pixel, including the leading bits
// of that first byte. For 10 bilevel pixels from pixel 13 it is (5 + 10 + 7) / 8 = 2.
size_t CTiffImageFile::FileRowSpan(int32_t nX0, int32_t nWidth) const
{
    const int64_t nPixelBits = int64_t{m_layout.nSamplesPerPixel} * m_layout.nBitsPerSample;
    return static_cast<size_t>((nX0 * nPixelBits % 8 + nWidth * nPixelBits + 7) / 8);
}

// Moves one run of pixels from file layout to buffer layout. pSourceRow points at the byte holding
// pixel nX0, not at the start of the row, and nWidth may be less than the clip's width, or 0, when
// the data ended early.
void CTiffImageFile::CopyFileRow(uint8_t* pDestRow, int32_t nDestX, const uint8_t* pSourceRow, int32_t nX0,
                                 int32_t nWidth) const
{
    const int32_t nType = m_format.nPixelType;
    const int64_t nPixelBits = int64_t{m_layout.nSamplesPerPixel} * m_layout.nBitsPerSample;
    const int32_t nTypeBits = BitsPerPixelOf(nType);
    const auto nTypeSamples = static_cast<size_t>(SamplesPerPixelOf(nType));
    if (nType == Bilevel && nPixelBits == 1) {
        // Whole bytes before nX0 have already been skipped, so only the bit position within the
        // byte is passed.
        CopyBits(pDestRow, nDestX, pSourceRow, nX0 % 8, nWidth);
    } else if (m_layout.nBitsPerSample == 8 && static_cast<size_t>(m_layout.nSamplesPerPixel) > nTypeSamples) {
        // Extra samples such as alpha are left out: of 4 bytes per pixel on an RGB page, the first
        // 3 are copied.
        CopyDroppingSamples(pDestRow + static_cast<size_t>(nDestX) * nTypeSamples, pSourceRow,
                            static_cast<size_t>(nWidth), static_cast<size_t>(m_layout.nSamplesPerPixel), nTypeSamples);
    } else if (nPixelBits == nTypeBits && nTypeBits % 8 == 0) {
        const size_t nPixelBytes = static_cast<size_t>(nTypeBits / 8);
        std::memcpy(pDestRow + static_cast<size_t>(nDestX) * nPixelBytes, pSourceRow,
                    static_cast<size_t>(nWidth) * nPixelBytes);
    } else {
        // A layout the pixel type does not describe (fewer samples or bits than it has):
        // the file's bytes as they stand, never past the buffer row.
        const int64_t nRowBytes = RowBytesOf(int64_t{nDestX} + nWidth, nType);
        const int64_t nStart = RowBytesOf(nDestX, nType);
        // A bilevel page with 3 samples has (16 * 3 + 7) / 8 = 6 file bytes for 16 pixels, more
        // than those pixels fill in the buffer; the smaller figure is copied.
        const int64_t nCopy = std::min<int64_t>((nWidth * nPixelBits + 7) / 8, nRowBytes - nStart);
        if (nCopy > 0) {
            std::memcpy(pDestRow + nStart, pSourceRow, static_cast<size_t>(nCopy));
        }
    }
}

void CTiffImageFile::ReadUncompressed(CImageBuffer& buffer)
{
    const ClipResult clip = PrepareRegion(buffer);
    if (clip.nWidth > 0 && clip.nHeight > 0) {
        CUnifiedFile& file = *m_pFile;
        CFileStateGuard guard(file, false);
        const int32_t nRowsPerStrip = m_layout.nRowsPerStrip;
        const int64_t nStride = m_layout.nFileRowBytes;
        const auto nBufferRowBytes = static_cast<size_t>(buffer.GetFormat().nRowBytes);
        const int64_t nPixelBits = int64_t{m_layout.nSamplesPerPixel} * m_layout.nBitsPerSample;
        const bool bNoExtra = m_layout.nSamplesPerPixel == SamplesPerPixelOf(m_format.nPixelType);
        // When file rows and buffer rows have the same bytes and the same stride, all wanted rows
        // of a strip can be read straight into the buffer with one call. If any condition fails,
        // each row goes through m_scratchRow.
        const bool bWholeRows = bNoExtra && clip.nX0 == 0 && clip.nDestX == 0 && clip.nWidth == m_bounds.nRight &&
            nStride == m_format.nRowBytes && nBufferRowBytes == static_cast<size_t>(nStride);
        const size_t nSpan = FileRowSpan(clip.nX0, clip.nWidth);
        const int64_t nSkip = SkipBytes(clip.nX0);
        // FillOrder 2 stores each byte's bits least significant first, at every bit depth.
        const bool bReversed = m_layout.nFillOrder == 2;
        if (!bWholeRows && m_scratchRow.Size() < nSpan + 1) {
            m_scratchRow = CLibraryBlock::Require(nSpan + 1, true);
        }

        int32_t nRow = clip.nY0;
        int32_t nDelivered = 0;
        while (nDelivered < clip.nHeight) {
            const auto nStrip = static_cast<size_t>(nRow / nRowsPerStrip);
            const int32_t nInStrip = nRow % nRowsPerStrip;
            // Each pass stays inside one strip, since the next may lie anywhere in the file. With
            // 30 rows per strip, 40 rows from row 25 are read as 5, 30 and 5.
            const int32_t nRowsHere = std::min(nRowsPerStrip - nInStrip, clip.nHeight - nDelivered);
            const int64_t nBase = m_stripOffsets[nStrip] + int64_t{nInStrip} * nStride;
            if (bWholeRows) {
                file.Seek(nBase, SeekOrigin::Begin);
                const size_t nGot =
                    file.Read(buffer.Row(clip.nDestY + nDelivered), static_cast<size_t>(nRowsHere) * nBufferRowBytes);
                if (bReversed) {
                    // Only the bytes just read are reversed; reversing the whole range would
                    // scramble buffer contents that a short read left alone.
                    ReverseBitsInPlace(buffer.Row(clip.nDestY + nDelivered), nGot);
                }
            } else {
                for (int32_t r = 0; r < nRowsHere; ++r) {
                    file.Seek(nBase + int64_t{r} * nStride + nSkip, SeekOrigin::Begin);
                    const size_t nGot = file.Read(m_scratchRow.Data(), nSpan);
                    if (bReversed) {
                        ReverseBitsInPlace(m_scratchRow.Data(), nGot);
                    }
                    // Only the pixels the file delivered are copied; the rest keep their contents.
                    int32_t nPixels = clip.nWidth;
                    if (nGot < nSpan) {
                        // The bits before pixel nX0 in the first byte are not wanted pixels. If 1
                        // byte arrives for a bilevel run from pixel 13, 8 - 5 = 3 pixels are
                        // copied; if none arrives, the negative result becomes 0. A pixel that
                        // arrived only in part is not copied.
                        const int64_t nBitsGot = static_cast<int64_t>(nGot) * 8 - (clip.nX0 * nPixelBits % 8);
                        nPixels = static_cast<int32_t>(std::max<int64_t>(nBitsGot, 0) / nPixelBits);
                    }
                    CopyFileRow(buffer.Row(clip.nDestY + nDelivered + r), clip.nDestX, m_scratchRow.Data(), clip.nX0,
                                nPixels);
                }
            }
            nRow += nRowsHere;
            nDelivered += nRowsHere;
        }
    }
    // Samples are stored as the file has them and inverted once at the end, so the loops above
    // need not know the photometric value.
    if (m_layout.nPhotometric == kWhiteIsZero) {
        buffer.Invert();
    }
}

void CTiffImageFile::ReadFax(CImageBuffer& buffer)
{
    const ClipResult clip = PrepareRegion(buffer);
    if (clip.nWidth > 0 && clip.nHeight > 0) {
        CUnifiedFile& file = *m_pFile;
        CFileStateGuard guard(file, false);
        // The row decoder is kept from one call to the next, so a band that begins where the last
        // one ended decodes nothing again.
        if (m_pFaxRows == nullptr) {
            const FaxPageLayout layout{m_layout.eFaxCoding, m_layout.nFillOrder, m_bounds.nRight,
                                       m_layout.nRowsPerStrip};
            m_pFaxRows = std::make_unique<CTiffFaxRows>(layout, m_stripOffsets, m_stripCounts, m_diagnostics);
        }
        const int32_t nType = m_format.nPixelType;
        // Whole bilevel rows are decoded straight into the buffer, others through one row.
        const bool bDirect = nType == Bilevel && clip.nX0 == 0 && clip.nDestX == 0 && clip.nWidth == m_bounds.nRight;
        const auto nImageRowBytes = static_cast<size_t>(m_format.nRowBytes);
        // The spare row holds a full image row even for a narrow clip, because the decoder writes
        // rows from pixel 0 to the page's width.
        if (!bDirect && m_faxRow.Size() < nImageRowBytes) {
            m_faxRow = CLibraryBlock::Require(nImageRowBytes, true);
        }
        for (int32_t r = 0; r < clip.nHeight; ++r) {
            uint8_t* pDest = buffer.Row(clip.nDestY + r);
            if (bDirect) {
                m_pFaxRows->DecodeRow(file, clip.nY0 + r, pDest);
                continue;
            }
            m_pFaxRows->DecodeRow(file, clip.nY0 + r, m_faxRow.Data());
            if (nType == Bilevel) {
                // The full nX0 is passed here, unlike in CopyFileRow, because m_faxRow begins at
                // pixel 0.
                CopyBits(pDest, clip.nDestX, m_faxRow.Data(), clip.nX0, clip.nWidth);
            } else {
                const auto nPixelBytes = static_cast<size_t>(BitsPerPixelOf(nType) / 8);
                std::memcpy(pDest + static_cast<size_t>(clip.nDestX) * nPixelBytes,
                            m_faxRow.Data() + static_cast<size_t>(clip.nX0) * nPixelBytes,
                            static_cast<size_t>(clip.nWidth) * nPixelBytes);
            }
        }
    }
    // Decoded fax rows have 1 for black, which is how WhiteIsZero samples stand too, so the rule
    // is the same as for uncompressed pages.
    if (m_layout.nPhotometric == kWhiteIsZero) {
        buffer.Invert();
    }
}

// Copies one JPEG strip, numbered from 1, into a memory file that the caller owns. Pages of other
// compressions give nullptr, while a strip number outside the page throws.
std::unique_ptr<CMemoryFile> CTiffImageFile::StripToMemoryFile(int32_t nStrip)
{
    if (m_nCompression != kCompressionJpegOld && m_nCompression != kCompressionJpeg) {
        return nullptr;
    }
    // This test has to come before the count is read: the -1 that StripByteCount gives for a bad
    // number would turn into a huge size_t. Both lists have the same length, so a valid offset
    // means a valid count.
    if (m_pFile == nullptr || StripOffset(nStrip) < 0) {
        throw CImageException(kImageErrStructure);
    }
    const auto nCount = static_cast<size_t>(StripByteCount(nStrip));
    if (!Fits(static_cast<int64_t>(nCount))) {
        throw CImageException(kImageErrStructure);
    }
    auto pMemory = std::make_unique<CMemoryFile>(nCount);
    pMemory->Open(OpenMode::ReadWrite);
    CFileStateGuard guard(*m_pFile, false);
    m_pFile->Seek(StripOffset(nStrip), SeekOrigin::Begin);
    // The bytes go directly into the memory file's own block, which was created with room for
    // nCount, so its length is set separately afterwards.
    const size_t nGot = m_pFile->Read(pMemory->DataPointer(), nCount);
    // A strip cut short by the end of the file ends where the file does.
    pMemory->SetLength(static_cast<int64_t>(nGot));
    return pMemory;
}

}  // namespace kv::imaging
