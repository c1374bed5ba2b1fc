#include "imaging/tiff/TiffStripDecoder.h"

#include <algorithm>

#include "imaging/tiff/DeflateDecoder.h"
#include "imaging/ImageException.h"
#include "imaging/tiff/LzwDecoder.h"
#include "imaging/tiff/PackBitsDecoder.h"

namespace kv::imaging {

bool IsCodedCompression(int32_t nCompression)
{
    return nCompression == kCompressionLzw || nCompression == kCompressionDeflate ||
           nCompression == kCompressionDeflateOld || nCompression == kCompressionPackBits;
}

bool IsOldStyleLzw(const uint8_t* pData, size_t nCount)
{
    // New-style data open with a Clear code, most significant bit first (0x80 ...); the old
    // coders wrote it least significant bit first, which leaves 0x00 then a set low bit.
    return nCount >= 2 && pData[0] == 0 && (pData[1] & 1) != 0;
}

std::unique_ptr<CStripDecoder> MakeStripDecoder(int32_t nCompression, const uint8_t* pData, size_t nCount)
{
    switch (nCompression) {
    case kCompressionLzw:
        if (IsOldStyleLzw(pData, nCount)) {
            throw CImageException(kImageErrCompression);
        }
        return std::make_unique<CLzwDecoder>(pData, nCount);
    case kCompressionPackBits: return std::make_unique<CPackBitsDecoder>(pData, nCount);
    case kCompressionDeflate:
    case kCompressionDeflateOld: return std::make_unique<CDeflateDecoder>(pData, nCount);
    default: throw CImageException(kImageErrCompression);
    }
}

void UndoHorizontalDifferencing(uint8_t* pRows, size_t nRowBytes, size_t nSamples, size_t nFrom, size_t nTo)
{
    if (nRowBytes == 0 || nFrom >= nTo) {
        return;
    }
    size_t nRowStart = nFrom - nFrom % nRowBytes;
    while (nRowStart < nTo) {
        const size_t nRowEnd = std::min(nRowStart + nRowBytes, nTo);
        // The first pixel of a row stands as it is; every later sample adds the one before.
        uint8_t* p = pRows;
        for (size_t i = std::max(nFrom, nRowStart + nSamples); i < nRowEnd; ++i) {
            p[i] = static_cast<uint8_t>(p[i] + p[i - nSamples]);
        }
        nRowStart += nRowBytes;
    }
}

}  // namespace kv::imaging
