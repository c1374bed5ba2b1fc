// YCbCr to RGB conversion tables (ITU-R BT.601 as used by JFIF).
//
// The tables are constants built at compile time: nothing is allocated, counted or freed,
// so they stay valid for as long as any code of the process runs, process exit included.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kv::jpeg {

struct YccTables {
    int32_t crToR[256];  // (91882 i - 11728128) >> 16
    int32_t cbToB[256];  // (116130 i - 14831872) >> 16
    int32_t cbToG[256];  // 2919680 - 22554 i, 16 fraction bits
    int32_t crToG[256];  // 5990656 - 46802 i, 16 fraction bits
};

consteval YccTables BuildYccTables()
{
    YccTables tables{};
    for (int32_t i = 0; i < 256; ++i) {
        tables.crToR[i] = (91882 * i - 11728128) >> 16;
        tables.cbToB[i] = (116130 * i - 14831872) >> 16;
        tables.cbToG[i] = 2919680 - 22554 * i;
        tables.crToG[i] = 5990656 - 46802 * i;
    }
    return tables;
}

inline constexpr YccTables kYccTables = BuildYccTables();

// Converts three planes of nCount samples in place from YCbCr to RGB.
void YccToRgbPlanes(uint8_t* pY, uint8_t* pCb, uint8_t* pCr, int32_t nCount);
// The same with every output sample complemented (255 - value).
void YccToRgbPlanesInverted(uint8_t* pY, uint8_t* pCb, uint8_t* pCr, int32_t nCount);

// Converts n samples of three rows into n interleaved RGB pixels at pOut.
void YccToRgbInterleaved(const uint8_t* pY, const uint8_t* pCb, const uint8_t* pCr, uint8_t* pOut, int32_t n);
// n RGB pixels written as BGR (the order of device-independent bitmaps); pOut must not
// overlap pIn.
void RgbToBgrRow(const uint8_t* pIn, uint8_t* pOut, int32_t n);
// Three planes' rows interleaved unchanged (RGB data), nRows rows of n samples.
void InterleaveRows(const uint8_t* p0, const uint8_t* p1, const uint8_t* p2, size_t nStride, uint8_t* pOut,
                    size_t nOutStride, int32_t nRows, int32_t n);
// The conversion for nRows rows of three planes (nStride bytes apart) into rows nOutStride apart.
void YccToRgbRows(const uint8_t* pY, const uint8_t* pCb, const uint8_t* pCr, size_t nStride, uint8_t* pOut,
                  size_t nOutStride, int32_t nRows, int32_t n);

// Sixteen-pixel-wide rows of an MCU whose chroma planes hold half as many samples across
// (and, with bVertical, half as many rows: eight for sixteen output rows): the chroma doubled
// exactly as UpsampleRows8 and UpsampleColumns8 double it, converted, and written as
// interleaved RGB.  nChromaRows is the number of chroma rows; the planes are left unchanged.
void YccToRgbDoubled(const uint8_t* pY, const uint8_t* pCb, const uint8_t* pCr, size_t nStride, uint8_t* pOut,
                     size_t nOutStride, int32_t nChromaRows, bool bVertical);

}  // namespace kv::jpeg
