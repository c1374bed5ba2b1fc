/*
 * Turns a JPEG stream inside a file into rows of pixels in the caller's buffer. ReadHeader sets up
 * the codec with its tables, parses the markers and fills in the image model; only after it
 * succeeds can ReadRegion decode. ReadRegion moves forward through the data one band at a time,
 * with m_nNextRow and m_nSavedPosition carrying the progress from one call to the next. Earlier
 * rows can be had only from the band cache or, for lossless data, from the complete decoded image.
 * When tables are kept, the codec itself passes from one ReadHeader to the next.
 */
#include "imaging/jpeg/JpegImageFile.h"

#include "imaging/ImageException.h"
#include "imaging/MemoryFile.h"
#include "imaging/jpeg/JpegErrors.h"
#include "imaging/jpeg/JpegTables.h"

#include <algorithm>
#include <cstring>

namespace kv::imaging {

using namespace kv::jpeg;

namespace {

// An Adobe APP14 segment whose transform flag is 0 marks three components as RGB.
bool AdobeSaysRgb(const CJpegCodec& codec)
{
    for (const AppSegment& segment : codec.AppSegments()) {
        // The payload is the five-letter name, a two-byte version and two two-byte flag words,
        // which puts the transform byte at index 11 and makes 12 the least usable size. The first
        // matching segment decides.
        if (segment.nMarker == 0xEE && segment.data.size() >= 12 && std::memcmp(segment.data.data(), "Adobe", 5) == 0)
            return segment.data[11] == 0;
    }
    return false;
}

// Whether the shared tables left the codec as a new object would be apart from its tables,
// so that a later stream can start from them without reading them again.
bool OnlyTablesRead(const CJpegCodec& codec)
{
    // Anything else the table stream left behind, such as a restart interval or a comment, would
    // carry over into the next image, so each must still have its initial value.
    return codec.DataFormat() == kFormatTablesOnly && codec.m_wRestartInterval == 0 && codec.Comment().empty() &&
        codec.AppSegments().empty() && !codec.m_bSawJfif && codec.m_nThumbLength == 0 &&
        codec.m_nColorType == kColorNone;
}

}  // namespace

// The standard quantisation tables go into m_quant because PrimeTables loads the codec from there.
// The library must be started before ReadHeader, since JpegCreateCodec fails while the start count
// is zero.
CJpegImageFile::CJpegImageFile(int32_t nDefaultX, int32_t nDefaultY) : CImageFile(nDefaultX, nDefaultY)
{
    std::copy(kAnnexKLuminanceQuant.begin(), kAnnexKLuminanceQuant.end(), m_quant[0].begin());
    std::copy(kAnnexKChrominanceQuant.begin(), kAnnexKChrominanceQuant.end(), m_quant[1].begin());
    m_bStarted = JpegStartLibrary(1);
}

// The codec goes first, then the start made by the constructor is given back.
CJpegImageFile::~CJpegImageFile()
{
    DestroyCodec();
    JpegStopLibrary();
}

// Users go before what they use: the image holds a plain pointer to the band stream, and the codec
// was given one to the main stream.
void CJpegImageFile::DestroyCodec()
{
    if (m_pCodec)
        m_pCodec->EndDecode();
    m_pImage.reset();
    m_pBandStream.reset();
    m_pCodec.reset();
    m_pStream.reset();
}

// A codec call that answered failure without throwing its own code.
void CJpegImageFile::ThrowCodecError()
{
    throw CImageException(kJpegErrUndefined);
}

// A band is one row of MCUs: a largest vertical sampling factor of 2 gives 16 rows. Without a
// codec the height is 0.
int32_t CJpegImageFile::BandHeight() const
{
    return m_pCodec ? 8 * m_pCodec->MaxV() : 0;
}

// With 16-row bands, a next row of 64 and three cached bands, rows from 16 on can be read. In
// delivery mode 2 the whole image stays in memory, so every row qualifies.
bool CJpegImageFile::CanRead(int32_t nRow) const
{
    if (!m_pCodec)
        return false;
    if (m_pCodec->DeliveryMode() == 2 || nRow >= m_nNextRow)
        return true;
    return !m_bandCache.Empty() && nRow >= m_nNextRow - m_nCachedBands * BandHeight();
}

// Setting the same non-zero value again keeps the cached bands; a changed value, or zero, drops
// them.
void CJpegImageFile::SetOption(int32_t nValue)
{
    if (nValue != m_nOption || nValue == 0) {
        m_bandCache.Free();
        m_nCachedBands = 0;
    }
    CImageFile::SetOption(nValue);
}

// Quantisation tables come from m_quant, which ReadHeader overwrites with those of the stream it
// read, so without kept tables the next stream starts from them. The Huffman tables are always the
// standard ones.
void CJpegImageFile::PrimeTables(CJpegCodec& codec)
{
    JpegDefineQuantTable(codec, m_quant[0].data(), 0);
    JpegDefineQuantTable(codec, m_quant[1].data(), 1);
    JpegDefineHuffmanTable(codec, kAnnexKLuminanceDc.data(), 0, 0);
    JpegDefineHuffmanTable(codec, kAnnexKChrominanceDc.data(), 0, 1);
    JpegDefineHuffmanTable(codec, kAnnexKLuminanceAc.data(), 1, 0);
    JpegDefineHuffmanTable(codec, kAnnexKChrominanceAc.data(), 1, 1);
    SelectTables(codec);
}

void CJpegImageFile::SelectTables(CJpegCodec& codec)
{
    for (int i = 0; i < kMaxComponents; ++i) {
        // Luminance tables for components 0 and 3, chrominance for 1 and 2.
        const int nTable = (i == 1 || i == 2) ? 1 : 0;
        codec.SetQuantTableNumber(i, nTable);
        // Adding 16 sets the class bit that marks an AC table in a DHT segment: component 1 gets
        // DC selector 1 and AC selector 17.
        codec.SetHuffmanSelectors(i, nTable, 16 + nTable);
    }
}

// Runs the codec over the shared table stream, then puts it back in the state ReadHeader had
// prepared. The table stream is local, so the main stream must be switched back before this
// returns.
void CJpegImageFile::LoadSharedTables(CJpegCodec& codec, CodecStream& stream)
{
    CodecStreamPtr pTables = OpenMemoryStream(m_vecSharedTables.data(), static_cast<int32_t>(m_vecSharedTables.size()));
    if (!pTables)
        ThrowCodecError();
    codec.SetMainStream(pTables.get());
    if (!codec.ReadHeaders())
        ThrowCodecError();
    // Must come before the format is reset below, because the test looks at the data format the
    // table stream produced. The flag can only be cleared here, not set.
    m_bTablesKept = m_bTablesKept && OnlyTablesRead(codec);
    // The strip's own stream follows as an abbreviated image of the same kind as before.
    codec.SetMainStream(&stream);
    JpegChangeKind(codec, kCodecJfif);
    codec.SetDataFormat(kFormatInterchange);
    codec.m_nQuantPosition = 0;
}

// Any exception clears m_pFile, so ReadRegion refuses to work until a later call succeeds.
void CJpegImageFile::ReadHeader(CUnifiedFile& file)
{
    CFileStateGuard guard(file);
    try {
        // The codec is used again only if it still holds nothing but the starting tables. The flag
        // is cleared at once, so a failure further down makes the next call build a new codec.
        const bool bReuse = m_bKeepTables && m_bTablesKept && m_pCodec;
        m_bTablesKept = false;
        if (bReuse) {
            // Dropping the image makes DecodeBand describe the new stream's size. The codec is
            // reset before the old main stream it points to is released.
            m_pImage.reset();
            m_pBandStream.reset();
            m_pCodec->ResetForNextStream();
            m_pStream.reset();
        } else {
            DestroyCodec();
        }
        m_nNextRow = 0;
        m_nSavedPosition = 0;
        m_nCachedBands = 0;
        m_nBandsDecoded = 0;
        // With kept tables the buffers survive, and ReadRegion takes them again if the size
        // matches. Setting m_nCachedBands to 0 above already marks their contents as stale.
        if (!m_bKeepTables) {
            m_band.Free();
            m_bandCache.Free();
        }
        file.Seek(m_nBaseOffset, SeekOrigin::Begin);
        if (m_nDataSize == 0)
            m_nDataSize = file.Length();

        if (!bReuse)
            m_pCodec = JpegCreateCodec(kCodecJfif);
        if (!m_pCodec)
            ThrowCodecError();
        CJpegCodec& codec = *m_pCodec;
        codec.SetDataFormat(kFormatInterchange);
        // For a file held in memory the stream spans all of it, not just the JPEG part, and only
        // the current pointer is moved. Stream positions therefore equal file positions, which the
        // saved position relies on.
        if (uint8_t* pData = file.DataPointer()) {
            const int64_t nLength = file.Length();
            const int64_t nPosition = file.Position();
            // The memory stream takes a 32-bit length, and a position past the end would put the
            // current pointer outside the data.
            if (nLength > INT32_MAX || nPosition > nLength)
                throw CImageException(kImageErrJpegLayout);
            m_pStream = OpenMemoryStream(pData, static_cast<int32_t>(nLength));
            if (m_pStream && nPosition > 0 && nPosition < nLength)
                m_pStream->m_pCurrent = m_pStream->m_pMemStart + nPosition;
            else if (m_pStream && nPosition >= nLength)
                m_pStream->m_pCurrent = m_pStream->m_pMemEnd;
        } else {
            m_pStream = OpenImageFileStream(file, OpenMode::Read);
        }
        if (!m_pStream)
            ThrowCodecError();
        codec.SetMainStream(m_pStream.get());

        // A reused codec already has its table contents; only the assignment of tables to
        // components is made again.
        if (bReuse) {
            SelectTables(codec);
        } else {
            if (m_bKeepTables) {
                // Every stream starts from the standard tables, as with a new object.
                std::copy(kAnnexKLuminanceQuant.begin(), kAnnexKLuminanceQuant.end(), m_quant[0].begin());
                std::copy(kAnnexKChrominanceQuant.begin(), kAnnexKChrominanceQuant.end(), m_quant[1].begin());
            }
            PrimeTables(codec);
            // Set before the shared tables are loaded, because LoadSharedTables combines its own
            // finding with this value.
            m_bTablesKept = true;
            if (!m_vecSharedTables.empty())
                LoadSharedTables(codec, *m_pStream);
        }
        // The result moves to a local and the member is cleared, so that an exception in the
        // header work below cannot leave the codec marked as reusable.
        const bool bTablesClean = bReuse || m_bTablesKept;
        m_bTablesKept = false;
        const uint32_t nDefinitions = codec.m_nTableDefinitions;

        // Headers that cannot be read are the layout error, whatever the codec's code.
        bool bHeaders = false;
        try {
            bHeaders = codec.ReadHeaders();
        } catch (const CImageException&) {
            bHeaders = false;
        }
        if (!bHeaders)
            throw CImageException(kImageErrJpegLayout);
        // A stream with tables alone has no picture to decode.
        if (codec.DataFormat() == kFormatTablesOnly)
            throw CImageException(kImageErrJpegLayout);
        // Applies only when the codec found no colour type itself. SetRgbData wins over
        // everything; otherwise an Adobe segment counts only if SetYccData was not given and no
        // JFIF marker was seen.
        if (codec.ComponentCount() == 3 && codec.ColorType() == kColorNone &&
            (m_bRgbData || (!m_bYccData && !codec.m_bSawJfif && AdobeSaysRgb(codec))))
            codec.m_nColorType = kColorRgb;
        // Bounded before any work the declared size would cost.
        if (int64_t{codec.Width()} * codec.Height() > m_nMaxPixels)
            throw CImageException(kImageErrStructure);
        if (!codec.Start())
            ThrowCodecError();
        const int32_t nMode = codec.DeliveryMode();
        if (nMode != 1 && nMode != 2)
            throw CImageException(kImageErrJpegLayout);

        // Keeps the tables in force for QuantTable and for a later PrimeTables. A slot the codec
        // has no table for keeps its earlier values.
        for (int i = 0; i < 2; ++i)
            if (const kv::jpeg::QuantTable* pTable = codec.QuantTableAt(i))
                m_quant[static_cast<size_t>(i)] = pTable->values;

        Resolution resolution;
        int64_t nX = codec.DensityX();
        int64_t nY = codec.DensityY();
        // Unit 2 is dots per centimetre: 118 becomes 118 * 254 / 100 = 299 dpi, rounded down. Unit
        // 0 gives only an aspect ratio, so 72 dpi is used; unit 1 is already dpi.
        switch (codec.DensityUnit()) {
        case 2:
            nX = nX * 254 / 100;
            nY = nY * 254 / 100;
            break;
        case 0:
            nX = 72;
            nY = 72;
            break;
        default: break;
        }
        // 16.16 fixed point holds up to 32767 dpi; larger densities are taken as the largest.
        resolution.nX = static_cast<int32_t>(std::min<int64_t>(int64_t{static_cast<uint16_t>(nX)} * 65536, INT32_MAX));
        resolution.nY = static_cast<int32_t>(std::min<int64_t>(int64_t{static_cast<uint16_t>(nY)} * 65536, INT32_MAX));

        int32_t nPixelType = 0;
        switch (codec.ComponentCount()) {
        case 1: nPixelType = Gray8; break;
        // Two components are also delivered as 24-bit pixels, in line with the three components
        // DecodeBand asks for. Four are refused.
        case 2:
        case 3: nPixelType = Rgb24; break;
        default: throw CImageException(kImageErrJpegLayout);
        }
        SetModel(codec.Width(), codec.Height(), nPixelType, resolution,
                 nPixelType == Gray8 ? ColorTable::StandardGray() : nullptr);
        const std::vector<uint8_t>& comment = codec.Comment();
        if (!comment.empty())
            SetDescription(std::string(comment.begin(), comment.end()), static_cast<uint16_t>(comment.size()));
        else
            ClearDescription();

        // Stored relative to the base offset, which ReadRegion adds again when it seeks.
        m_nSavedPosition = m_pStream->StreamTell() - m_nBaseOffset;
        m_pFile = &file;
        // Reuse next time also requires that the headers defined no table of their own, which
        // shows as an unchanged definition count.
        m_bTablesKept = m_bKeepTables && bTablesClean && codec.m_nTableDefinitions == nDefinitions;
    } catch (...) {
        m_pFile = nullptr;
        throw;
    }
}

// nRow goes in as the first row to decode and comes back as the row after the band. The image
// description is built on the first call after ReadHeader and then used for every band.
void CJpegImageFile::DecodeBand(uint8_t* pBand, size_t nBandBytes, int32_t& nRow)
{
    m_nReading = 1;
    CJpegCodec& codec = *m_pCodec;
    if (!m_pImage) {
        m_pImage = JpegCreateImage(kImagePixel);
        if (!m_pImage)
            ThrowCodecError();
        m_pImage->m_nWidth = codec.Width();
        m_pImage->m_nHeight = codec.Height();
        m_pImage->m_nComponents = codec.ComponentCount() == 1 ? 1 : 3;
        m_pImage->m_nColorType = codec.ColorType();
        m_pImage->m_nStreams = 1;
    }
    // Cache slots rotate, so the address can change from band to band and needs a new stream; a
    // single band buffer keeps the one it has.
    if (!m_pBandStream || m_pBandStream->m_pMemStart != pBand) {
        m_pBandStream = OpenMemoryStream(pBand, static_cast<int32_t>(nBandBytes));
        if (!m_pBandStream)
            ThrowCodecError();
    }
    m_pImage->m_pStreams[0] = m_pBandStream.get();
    const bool bOk = codec.DeliveryMode() == 2 ? JpegDecodeLossless(codec, *m_pImage, nRow)
                                               : JpegDecodeBand(codec, *m_pImage, nRow, nRow);
    if (!bOk)
        ThrowCodecError();
    ++m_nBandsDecoded;
    // Decoding ends with the last row, but the codec object stays, since its size and delivery
    // mode are still asked for.
    if (nRow >= codec.Height())
        codec.EndDecode();
}

// Serves the clipped region first from cached bands, then by decoding forward. An empty region
// returns before anything is decoded or allocated.
void CJpegImageFile::ReadRegion(CImageBuffer& buffer)
{
    if (m_pFile == nullptr || !m_pCodec)
        throw CImageException(kImageErrJpegLayout);
    CFileStateGuard guard(*m_pFile);
    const ClipResult clip = PrepareRegion(buffer);
    if (clip.nWidth <= 0 || clip.nHeight <= 0)
        return;
    CJpegCodec& codec = *m_pCodec;
    const bool bWhole = codec.DeliveryMode() == 2;
    const int32_t nHeight = codec.Height();
    const int32_t nBandHeight = bWhole ? nHeight : BandHeight();
    const int32_t nPixelBytes = m_format.nSamplesPerPixel;
    const size_t nRowBytes = static_cast<size_t>(codec.Width()) * static_cast<size_t>(nPixelBytes);
    const size_t nBandBytes = static_cast<size_t>(nBandHeight) * nRowBytes;
    if (nBandBytes > kMaxBlockBytes)
        throw std::bad_alloc();

    // The file may have been moved since the last call, so reading resumes where the previous
    // header or region read stopped.
    m_pFile->Seek(m_nBaseOffset + m_nSavedPosition, SeekOrigin::Begin);
    // Blocks kept from an earlier stream of the same size are used again.
    const bool bCache = m_nOption != 0 && !bWhole;
    // One block holds all three slots: 1000 RGB pixels across and 16 rows make 48000 bytes a band,
    // 144000 in total. A new block has no valid bands, hence the zero count.
    if (bCache && m_bandCache.Size() != 3 * nBandBytes) {
        m_bandCache = CLibraryBlock::Require(3 * nBandBytes, true);
        m_nCachedBands = 0;
    }
    if (!bCache && m_band.Size() != nBandBytes)
        m_band = CLibraryBlock::Require(nBandBytes, true);

    const size_t nCopyBytes = static_cast<size_t>(clip.nWidth) * static_cast<size_t>(nPixelBytes);
    const size_t nSourceColumn = static_cast<size_t>(clip.nX0) * static_cast<size_t>(nPixelBytes);
    const size_t nDestColumn = static_cast<size_t>(clip.nDestX) * static_cast<size_t>(nPixelBytes);
    // Image row nY0 lands on buffer row nDestY and later rows follow it; the column offsets are in
    // bytes on both sides.
    auto copyRow = [&](const uint8_t* pSourceRow, int32_t nImageRow) {
        uint8_t* pDest = buffer.Row(clip.nDestY + (nImageRow - clip.nY0)) + nDestColumn;
        std::memcpy(pDest, pSourceRow + nSourceColumn, nCopyBytes);
    };
    const int32_t nLastRow = clip.nY0 + clip.nHeight - 1;

    if (bWhole) {
        // Lossless data is decoded in one piece and then served from it.
        if (m_band.Size() != nBandBytes)
            m_band = CLibraryBlock::Require(nBandBytes, true);
        // True only for the first region after ReadHeader. Later ones, in any order, copy from the
        // finished image.
        if (m_nNextRow < nHeight)
            DecodeBand(m_band.Data(), nBandBytes, m_nNextRow);
        for (int32_t y = clip.nY0; y <= nLastRow; ++y)
            copyRow(m_band.Data() + static_cast<size_t>(y) * nRowBytes, y);
    } else {
        // The cache holds the last three bands, band i in slot i mod 3; bands are decoded
        // straight into their slot.
        auto slot = [&](int32_t nBandIndex) {
            return m_bandCache.Data() + static_cast<size_t>(nBandIndex % 3) * nBandBytes;
        };
        // Rows already passed, from the cache.
        if (bCache && m_nCachedBands > 0) {
            // With 16-row bands and a next row of 80, the newest band is 4; three cached bands
            // make 2 the oldest, so rows 32 to 79 are found in slots 2, 0 and 1.
            const int32_t nNewest = m_nNextRow / nBandHeight - 1;
            const int32_t nOldest = nNewest - m_nCachedBands + 1;
            for (int32_t y = clip.nY0; y <= nLastRow && y < m_nNextRow; ++y) {
                const int32_t nBandIndex = y / nBandHeight;
                // Rows of a band that has left the cache are not written to the buffer; CanRead
                // tells beforehand whether a start row is still available.
                if (nBandIndex < nOldest)
                    continue;
                copyRow(slot(nBandIndex) + static_cast<size_t>(y % nBandHeight) * nRowBytes, y);
            }
        }
        // Bands above the region must be decoded too, because the data can only be read in
        // sequence. From row 0, a request for rows 40 to 50 with 16-row bands decodes four bands
        // and copies from the last two.
        while (m_nNextRow <= nLastRow && m_nNextRow < nHeight) {
            // Remembered here because DecodeBand advances m_nNextRow, while the copy below still
            // needs the band's first row.
            const int32_t nBandStart = m_nNextRow;
            uint8_t* pBand = bCache ? slot(nBandStart / nBandHeight) : m_band.Data();
            DecodeBand(pBand, nBandBytes, m_nNextRow);
            if (bCache)
                m_nCachedBands = std::min(m_nCachedBands + 1, 3);
            // The last band may reach past the bottom of the image: at height 70 the band from row
            // 64 supplies 6 rows, not 16.
            const int32_t nBandEnd = std::min(nBandStart + nBandHeight, nHeight);
            for (int32_t y = std::max(nBandStart, clip.nY0); y < nBandEnd && y <= nLastRow; ++y)
                copyRow(pBand + static_cast<size_t>(y - nBandStart) * nRowBytes, y);
        }
    }
    m_nSavedPosition = m_pStream->StreamTell() - m_nBaseOffset;
}

}  // namespace kv::imaging
