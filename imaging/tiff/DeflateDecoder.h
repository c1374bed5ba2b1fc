// Deflate (zlib format) strips, inflated by zlib.
#pragma once

#include <zlib.h>

#include "imaging/tiff/TiffStripDecoder.h"

namespace kv::imaging {

class CDeflateDecoder final : public CStripDecoder {
public:
    // Throws std::bad_alloc when zlib cannot set up its state.
    CDeflateDecoder(const uint8_t* pData, size_t nCount);
    ~CDeflateDecoder() override;
    size_t Decode(uint8_t* pOut, size_t nBytes) override;
    void Restart(const uint8_t* pData, size_t nCount) override;

private:
    z_stream m_stream{};
    bool m_bEnded = false;
};

}  // namespace kv::imaging
