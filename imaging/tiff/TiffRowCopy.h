// Copying one file row's pixels into a buffer row, at any pixel offset on either side.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kv::imaging {

// Copies nBits bits from pSource (starting at bit nSourceBit, first bit most significant)
// to pDest starting at bit nDestBit; the other bits of pDest are kept.
void CopyBits(uint8_t* pDest, int64_t nDestBit, const uint8_t* pSource, int64_t nSourceBit, int64_t nBits);

// Copies nPixels pixels of nSourceStep bytes each, keeping the first nKeep bytes of each
// (the samples of the pixel type) and dropping the rest (extra samples).
void CopyDroppingSamples(uint8_t* pDest, const uint8_t* pSource, size_t nPixels, size_t nSourceStep, size_t nKeep);

// Reverses the bit order of each of nBytes bytes (data written with FillOrder 2).
void ReverseBitsInPlace(uint8_t* pBytes, size_t nBytes);

}  // namespace kv::imaging
