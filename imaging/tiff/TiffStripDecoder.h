// Decoders of one compressed strip: LZW (compression 5), PackBits (32773) and Deflate (8 and
// the older 32946).  A decoder hands out the strip's bytes in pieces, as the reader asks for
// rows, so a strip is decoded once and only as far as it is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace kv::imaging {

enum TiffCodedCompression : int32_t {
    kCompressionLzw = 5,
    kCompressionDeflate = 8,
    kCompressionDeflateOld = 32946,
    kCompressionPackBits = 32773,
};

// True for the compressions these decoders read.
bool IsCodedCompression(int32_t nCompression);

class CStripDecoder {
public:
    CStripDecoder() = default;
    CStripDecoder(const CStripDecoder&) = delete;
    CStripDecoder& operator=(const CStripDecoder&) = delete;
    virtual ~CStripDecoder() = default;
    // Writes up to nBytes further bytes of the strip to pOut and answers how many it wrote.
    // It writes fewer only where the strip's data end or go wrong; every later call then
    // answers 0.
    virtual size_t Decode(uint8_t* pOut, size_t nBytes) = 0;
    // Starts over on the next strip's bytes (the caller's, which must outlive their use), so
    // that one decoder and its tables serve every strip of a page.
    virtual void Restart(const uint8_t* pData, size_t nCount) = 0;
};

// A decoder over the caller's bytes, which must outlive it.  The LZW decoder refuses data
// in the old bit order (least significant bit first) with -3507.
std::unique_ptr<CStripDecoder> MakeStripDecoder(int32_t nCompression, const uint8_t* pData, size_t nCount);

// True when LZW data starts the way the old, least-significant-bit-first coders wrote it.
bool IsOldStyleLzw(const uint8_t* pData, size_t nCount);

// Undoes horizontal differencing (Predictor 2, 8-bit samples) for the bytes nFrom to nTo of
// rows of nRowBytes, nSamples samples per pixel; bytes before nFrom are already undone.
void UndoHorizontalDifferencing(uint8_t* pRows, size_t nRowBytes, size_t nSamples, size_t nFrom, size_t nTo);

}  // namespace kv::imaging
