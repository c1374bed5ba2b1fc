// Deflate (zlib format) strips.  A strip asked for whole in one piece, the way strips of a
// band's height or less are read, is inflated by libdeflate, which inflates whole buffers
// at about twice zlib's speed (and is what Debian's libtiff inflates with); a strip read in
// several pieces, or whose data go wrong or hold more than was asked, is inflated by zlib
// as a stream, so such a strip delivers exactly what zlib reads of it.
#pragma once

#include "imaging/tiff/TiffStripDecoder.h"

#include <zlib.h>

#include <memory>

struct libdeflate_decompressor;

namespace kv::imaging {

class CDeflateDecoder final : public CStripDecoder {
public:
    // Throws std::bad_alloc when zlib or libdeflate cannot set up its state.
    CDeflateDecoder(const uint8_t* pData, size_t nCount);
    ~CDeflateDecoder() override;
    size_t Decode(uint8_t* pOut, size_t nBytes) override;
    void Restart(const uint8_t* pData, size_t nCount) override;

private:
    struct FreeDecompressor {
        void operator()(libdeflate_decompressor* p) const;
    };

    // The whole strip into pOut when it fits in nBytes; false otherwise, pOut then undefined.
    bool InflateWhole(uint8_t* pOut, size_t nBytes, size_t& nDone);
    size_t InflateStream(uint8_t* pOut, size_t nBytes);

    const uint8_t* m_pData;
    size_t m_nCount;
    z_stream m_stream{};
    std::unique_ptr<libdeflate_decompressor, FreeDecompressor> m_pWhole;
    bool m_bStarted = false;  // a piece of this strip has been handed out
    // A strip of this page held more than the first piece asked for: its strips are read in
    // pieces, and trying them whole would only inflate the first piece twice.
    bool m_bPiecewise = false;
    bool m_bEnded = false;
};

}  // namespace kv::imaging
