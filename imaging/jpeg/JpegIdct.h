// The integer inverse DCT (Loeffler-Ligtenberg-Moschytz, 13-bit constants): rows, then
// columns, two extra bits kept between the passes, output level-shifted and clamped.
#pragma once

#include <cstdint>

namespace kv::jpeg {

// Full transform of a dequantised block (natural order) into 8 x 8 samples at pOut, nStride
// bytes between rows.  Rows and columns without AC energy take their DC value directly.
void IdctReference(const int16_t* pCoef, uint8_t* pOut, int32_t nStride);

// The same result, with a short cut for blocks known to hold only a DC coefficient.
void IdctFast(const int16_t* pCoef, bool bHasAc, uint8_t* pOut, int32_t nStride);
// IdctFast for the nBlocks blocks of an MCU: block b from pCoef[b] to ppOut[b].
void IdctFastBlocks(const int16_t (*pCoef)[64], const bool* pHasAc, uint8_t* const* ppOut, int nBlocks,
                    int32_t nStride);

}  // namespace kv::jpeg
