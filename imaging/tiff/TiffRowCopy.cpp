/*
 * Stateless helpers that move row data between byte buffers: bit runs at arbitrary offsets, whole
 * pixels with their trailing bytes dropped, and bit order reversed within bytes. Callers size the
 * buffers, as nothing here checks bounds.
 */
#include "imaging/tiff/TiffRowCopy.h"

#include <algorithm>
#include <cstring>

namespace kv::imaging {

// Bit 0 is a byte's most significant bit. Destination bits outside the run keep their values.
void CopyBits(uint8_t* pDest, int64_t nDestBit, const uint8_t* pSource, int64_t nSourceBit, int64_t nBits)
{
    if (nBits <= 0) {
        return;
    }
    pDest += nDestBit >> 3;
    nDestBit &= 7;
    pSource += nSourceBit >> 3;
    nSourceBit &= 7;
    if (nDestBit == 0 && nSourceBit == 0) {
        const auto nWhole = static_cast<size_t>(nBits >> 3);
        std::memcpy(pDest, pSource, nWhole);
        const int64_t nRest = nBits & 7;
        if (nRest != 0) {
            // With 3 bits left, 0xFF00 >> 3 narrows to 0xE0, the top three bits.
            const auto nMask = static_cast<uint8_t>(0xFF00 >> nRest);
            pDest[nWhole] = static_cast<uint8_t>((pDest[nWhole] & ~nMask) | (pSource[nWhole] & nMask));
        }
        return;
    }
    // General case: one destination byte at a time from a 16-bit source window.
    int64_t nDone = 0;
    while (nDone < nBits) {
        const int64_t nSrc = nSourceBit + nDone;
        const int64_t nDst = nDestBit + nDone;
        const int nDstShift = static_cast<int>(nDst & 7);
        // Stops at the destination byte's edge: from bit 3, ten bits go as 5, then 5.
        const int64_t nTake = std::min<int64_t>(8 - nDstShift, nBits - nDone);
        const size_t nSrcByte = static_cast<size_t>(nSrc >> 3);
        const int nSrcShift = static_cast<int>(nSrc & 7);
        unsigned nWindow = static_cast<unsigned>(pSource[nSrcByte]) << 8;
        // The second byte is read only when needed, so the copy never reads past the run's last
        // source byte.
        if (nSrcShift + nTake > 8) {
            nWindow |= pSource[nSrcByte + 1];
        }
        const unsigned nBitsOut = (nWindow << nSrcShift) >> (16 - nTake) & ((1u << nTake) - 1);
        const int nPlace = 8 - nDstShift - static_cast<int>(nTake);
        const auto nMask = static_cast<uint8_t>(((1u << nTake) - 1) << nPlace);
        uint8_t& nOut = pDest[static_cast<size_t>(nDst >> 3)];
        nOut = static_cast<uint8_t>((nOut & ~nMask) | ((nBitsOut << nPlace) & nMask));
        nDone += nTake;
    }
}

// With step 4 and keep 3, pixel 2 moves from byte 8 to byte 6.
void CopyDroppingSamples(uint8_t* pDest, const uint8_t* pSource, size_t nPixels, size_t nSourceStep, size_t nKeep)
{
    for (size_t i = 0; i < nPixels; ++i) {
        std::memcpy(pDest + i * nKeep, pSource + i * nSourceStep, nKeep);
    }
}

void ReverseBitsInPlace(uint8_t* pBytes, size_t nBytes)
{
    for (size_t i = 0; i < nBytes; ++i) {
        auto n = pBytes[i];
        // Swaps nibbles, then pairs, then neighbours: 0x01 becomes 0x10, 0x40, 0x80.
        n = static_cast<uint8_t>((n & 0xF0) >> 4 | (n & 0x0F) << 4);
        n = static_cast<uint8_t>((n & 0xCC) >> 2 | (n & 0x33) << 2);
        pBytes[i] = static_cast<uint8_t>((n & 0xAA) >> 1 | (n & 0x55) << 1);
    }
}

}  // namespace kv::imaging
