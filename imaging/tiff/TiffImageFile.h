// The TIFF image: one page of a TIFF file as the library's image model.
//
// Accepts uncompressed, CCITT Group 3 (one- and two-dimensional), CCITT Group 4, LZW, PackBits,
// Deflate and JPEG pages; decodes all but JPEG itself and hands JPEG data to a JPEG image object.
#pragma once

#include "imaging/Diagnostics.h"
#include "imaging/ImageFile.h"
#include "imaging/LibraryBlock.h"
#include "imaging/MemoryFile.h"
#include "imaging/fax/FaxDecoder.h"
#include "imaging/tiff/TiffDirectory.h"
#include "imaging/tiff/TiffFaxRows.h"
#include "imaging/tiff/TiffStripDecoder.h"

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

namespace kv::imaging {

enum TiffCompression : int32_t {
    kCompressionNone = 1,
    kCompressionCcittG3 = 3,
    kCompressionCcittG4 = 4,
    kCompressionJpegOld = 6,
    kCompressionJpeg = 7,
};

// The largest page a reader accepts unless told otherwise: 300 million pixels (A3 at 1200 dpi).
inline constexpr int64_t kDefaultMaxPagePixels = 300'000'000;

class CTiffImageFile : public CImageFile {
public:
    explicit CTiffImageFile(int32_t nDefaultX = kDpi72, int32_t nDefaultY = kDpi72);
    ~CTiffImageFile() override;

    int32_t FormatKind() const override { return kFormatKindTiff; }
    void SetOption(int32_t nValue) override;
    // Reads the selected page's directory into the model.  Refuses unsupported pages with
    // -3506 / -3507, broken ones with -3508, a file without a byte-order mark with -3509.
    void ReadHeader(CUnifiedFile& file) override;
    void ReadRegion(CImageBuffer& buffer) override;
    // Pages of more pixels than this are refused by ReadHeader with -3508 (values below 1
    // restore the default).
    void SetMaxPagePixels(int64_t nPixels) { m_nMaxPagePixels = nPixels >= 1 ? nPixels : kDefaultMaxPagePixels; }
    int64_t MaxPagePixels() const { return m_nMaxPagePixels; }

    // Makes the directory at nDirectoryOffset the current page (0: the first page); the
    // caller then calls ReadHeader again.
    void SelectPage(int64_t nDirectoryOffset, int32_t nSubfile);
    // The next page's directory offset, 0 on the last page (also when the chain leaves the
    // file or comes back to a page already visited).
    int64_t NextPageOffset() const;
    // Forgets the fax decoder, the cached strip and the JPEG object.
    void ResetDecoders();
    // Where the fax decoder's lines about bad code words go; none by default.
    void SetDiagnostics(DiagnosticSink sink) { m_diagnostics = std::move(sink); }
    // StripOffsets value of a strip numbered from 1; -1 when there is no such strip.
    int64_t StripOffset(int32_t nStrip) const;
    // StripByteCounts value of a strip numbered from 1, limited to what the file holds; -1
    // when there is no such strip.
    int64_t StripByteCount(int32_t nStrip) const;
    int32_t StripCount() const { return static_cast<int32_t>(m_stripOffsets.size()); }
    const CTiffDirectory* Directory() const { return m_pDirectory.get(); }
    int32_t Compression() const { return m_nCompression; }
    // The coding of a Group 3 or Group 4 page.
    FaxCoding FaxCodingOfPage() const { return m_layout.eFaxCoding; }
    int32_t SubfileValue() const { return m_nSubfile; }
    // Rows per strip as the readers use them (1 to the image height).
    int32_t RowsPerStrip() const { return m_layout.nRowsPerStrip; }
    // For JPEG pages only (nullptr otherwise): a memory file holding the strip's bytes,
    // copied through the page's own file.
    std::unique_ptr<CMemoryFile> StripToMemoryFile(int32_t nStrip);
    // JPEG pages: true once decoding a strip of the current page failed, or its data ended
    // before its rows did, so that a caller knows some rows are not the page's; ReadHeader
    // clears it.
    bool HasUndecodedStrip() const { return m_bUndecodedStrip; }

private:
    // What ReadHeader learned about the page's data layout.
    struct PageLayout {
        int32_t nPhotometric = 0;
        int32_t nBitsPerSample = 1;
        int32_t nSamplesPerPixel = 1;
        int32_t nRowsPerStrip = 1;
        int32_t nFillOrder = 1;
        FaxCoding eFaxCoding = FaxCoding::Group3OneD;
        int32_t nPredictor = 1;     // 2: horizontal differencing (LZW and Deflate pages)
        int64_t nFileRowBytes = 0;  // bytes of one row of the file's strips
        int64_t nLargestStrip = 0;  // largest strip byte count (limited to the file)
    };

    void ReadHeaderFromFile(CUnifiedFile& file);
    void ReadLayout(int64_t nFileSize);
    void ReadUncompressed(CImageBuffer& buffer);
    void ReadFax(CImageBuffer& buffer);
    // LZW, PackBits and Deflate pages (TiffCodedReader.cpp).
    void CheckCodedPage(CUnifiedFile& file);
    void ReadCoded(CImageBuffer& buffer);
    void StartCodedStrip(int32_t nStrip);
    // Decodes the cached strip until it holds nBytes bytes or its data end.
    void DecodeCodedStrip(int64_t nBytes);
    // Compressions 6 and 7, through the JPEG image object.
    void ReadJpegRegion(CImageBuffer& buffer);
    // Copies one file row (starting at its first byte nSkip bytes in) into a buffer row.
    void CopyFileRow(uint8_t* pDestRow, int32_t nDestX, const uint8_t* pSourceRow, int32_t nX0, int32_t nWidth) const;
    // Bytes of a file row needed for nWidth pixels from column nX0 (from the skip byte on).
    size_t FileRowSpan(int32_t nX0, int32_t nWidth) const;
    int64_t SkipBytes(int32_t nX0) const;

    std::unique_ptr<CTiffDirectory> m_pDirectory;
    int32_t m_nSubfile = 0;
    int32_t m_nCachedStrip = -1;
    // The fax page's row decoder and one decoded row for regions that are not whole rows.
    std::unique_ptr<CTiffFaxRows> m_pFaxRows;
    DiagnosticSink m_diagnostics;
    CLibraryBlock m_faxRow;
    CLibraryBlock m_compressedStrip;
    size_t m_nCompressedBytes = 0;
    CLibraryBlock m_decodedStrip;
    CLibraryBlock m_scratchRow;
    std::unique_ptr<CImageFile> m_pJpeg;
    // The coded page's decoder (restarted on each strip), whether the cached strip still
    // decodes, and the bytes of it decoded so far and already un-differenced.
    std::unique_ptr<CStripDecoder> m_pStripDecoder;
    bool m_bStripDecoding = false;
    int64_t m_nDecodedBytes = 0;
    int64_t m_nPredictedBytes = 0;
    int64_t m_nMaxPagePixels = kDefaultMaxPagePixels;
    int32_t m_nCompression = kCompressionNone;
    PageLayout m_layout;
    std::vector<int64_t> m_stripOffsets;
    std::vector<int64_t> m_stripCounts;
    // Directory offsets reached since the first page, so that a looping chain ends.
    std::unordered_set<int64_t> m_visitedPages;
    int64_t m_nFileSize = 0;
    bool m_bUndecodedStrip = false;
};

}  // namespace kv::imaging
