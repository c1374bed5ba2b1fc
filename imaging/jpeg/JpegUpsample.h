// Doubling sub-sampled components inside one MCU, in place on the component's plane.
// Edge samples are replicated; inner samples are 3:1 weighted with their neighbour.
#pragma once

#include <cstdint>

namespace kv::jpeg {

// Doubles each of nRows rows of n samples to 2n (plane rows nStride bytes apart).
void UpsampleRows(uint8_t* pPlane, int32_t nStride, int32_t n, int32_t nRows);
// Doubles each of nColumns columns of n samples to 2n.
void UpsampleColumns(uint8_t* pPlane, int32_t nStride, int32_t n, int32_t nColumns);

// The same results for the MCU's own sizes (eight samples doubled to sixteen), written for
// speed: rows of eight samples, and eight rows of nColumns samples doubled row by row.
void UpsampleRows8(uint8_t* pPlane, int32_t nStride, int32_t nRows);
void UpsampleColumns8(uint8_t* pPlane, int32_t nStride, int32_t nColumns);
// Both directions of an 8 x 8 block: its rows, then the 16 columns (one call for 2 x 2).
void UpsampleBoth8(uint8_t* pPlane, int32_t nStride);

}  // namespace kv::jpeg
