// CJpegImageFile: the CImageFile for JPEG data, a JFIF stream on its own or the JPEG data of
// a TIFF strip.  ReadHeader primes a decoder with the standard tables and reads the stream's
// markers; ReadRegion decodes band by band, strictly in order, into the caller's buffer.
#pragma once

#include "imaging/ImageFile.h"
#include "imaging/LibraryBlock.h"
#include "imaging/jpeg/CodecStream.h"
#include "imaging/jpeg/JpegCodec.h"

#include <array>
#include <cstdint>
#include <vector>

namespace kv::imaging {

// Streams declaring more pixels than this are refused unless the owner allows more (A3 at
// 1200 dpi fits).
inline constexpr int64_t kDefaultMaxJpegPixels = 300'000'000;

class CJpegImageFile : public CImageFile {
public:
    CJpegImageFile(int32_t nDefaultX, int32_t nDefaultY);
    ~CJpegImageFile() override;

    int32_t FormatKind() const override { return kFormatKindJpeg; }
    // A non-zero value keeps the last three decoded bands for regions that start inside them.
    void SetOption(int32_t nValue) override;
    void ReadHeader(CUnifiedFile& file) override;
    void ReadRegion(CImageBuffer& buffer) override;
    // Decodes the next band (or, for lossless data, the whole image) into pBand; advances
    // nRow.  Throws CImageException with the codec's code on failure.
    virtual void DecodeBand(uint8_t* pBand, size_t nBandBytes, int32_t& nRow);

    // Tables to load before each stream's own headers: an abbreviated table-specification
    // stream, as TIFF's JPEGTables tag holds it.  Empty for none.
    void SetSharedTables(std::vector<uint8_t> tables) { m_vecSharedTables = std::move(tables); }
    // Three-component data is RGB already and passes through without colour conversion.
    void SetRgbData(bool bRgb) { m_bRgbData = bRgb; }
    // Three-component data is YCbCr and is converted, whatever an Adobe segment says.
    void SetYccData(bool bYcc) { m_bYccData = bYcc; }
    // Streams read one after another (the strips of a page) start from the same tables: the
    // standard and shared tables are loaded once and kept for the next ReadHeader while the
    // streams define no tables of their own.  Each stream decodes exactly as it would with a
    // new object.
    void SetKeepTables(bool bKeep) { m_bKeepTables = bKeep; }
    // The largest image (width x height) ReadHeader accepts; larger ones throw -3508.
    void SetMaxPixels(int64_t nPixels) { m_nMaxPixels = nPixels >= 1 ? nPixels : kDefaultMaxJpegPixels; }

    const kv::jpeg::CJpegCodec* Codec() const { return m_pCodec.get(); }
    const std::array<int16_t, 64>& QuantTable(int i) const { return m_quant[static_cast<size_t>(i & 1)]; }
    int32_t NextRow() const { return m_nNextRow; }
    // Whether a region starting at nRow can still be read: at or after the next row to
    // decode, or inside the bands the cache holds.
    bool CanRead(int32_t nRow) const;
    int32_t BandHeight() const;
    // Bands decoded since ReadHeader (for tests of the band cache).
    int32_t BandsDecoded() const { return m_nBandsDecoded; }

private:
    void DestroyCodec();
    void PrimeTables(kv::jpeg::CJpegCodec& codec);
    void SelectTables(kv::jpeg::CJpegCodec& codec);
    void LoadSharedTables(kv::jpeg::CJpegCodec& codec, kv::jpeg::CodecStream& stream);
    [[noreturn]] static void ThrowCodecError();

    kv::jpeg::CJpegCodecPtr m_pCodec;
    kv::jpeg::CodecStreamPtr m_pStream;
    kv::jpeg::CJpegImagePtr m_pImage;
    kv::jpeg::CodecStreamPtr m_pBandStream;
    int16_t m_nReading = 1;
    int64_t m_nSavedPosition = 0;
    int32_t m_nNextRow = 0;
    CLibraryBlock m_bandCache;
    CLibraryBlock m_band;
    int32_t m_nCachedBands = 0;  // bands held by the cache, the newest last
    std::array<std::array<int16_t, 64>, 2> m_quant;
    std::vector<uint8_t> m_vecSharedTables;
    bool m_bRgbData = false;
    bool m_bYccData = false;
    bool m_bStarted = false;
    bool m_bKeepTables = false;
    int64_t m_nMaxPixels = kDefaultMaxJpegPixels;
    bool m_bTablesKept = false;  // the codec holds the standard and shared tables only
    int32_t m_nBandsDecoded = 0;
};

}  // namespace kv::imaging
