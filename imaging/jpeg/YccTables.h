// YCbCr to RGB conversion tables (ITU-R BT.601 as used by JFIF), shared by the process.
//
// The tables are built on first acquire and freed by the last release; every image object and
// the codec library's start hold a reference.  Not locked: the library runs on one thread.
#pragma once

#include <cstdint>

namespace kv::jpeg {

struct YccTables {
    int32_t crToR[256];  // (91882 i - 11728128) >> 16
    int32_t cbToB[256];  // (116130 i - 14831872) >> 16
    int32_t cbToG[256];  // 2919680 - 22554 i, 16 fraction bits
    int32_t crToG[256];  // 5990656 - 46802 i, 16 fraction bits
};

// Takes a reference; returns the tables, or nullptr when they cannot be built.
const YccTables* YccTablesAcquire();
// Drops a reference taken by YccTablesAcquire; the last one frees the tables.
void YccTablesRelease();
// Current reference count (for tests).
int YccTablesReferences();

// Converts three planes of nCount samples in place from YCbCr to RGB.  The tables must be held.
void YccToRgbPlanes(uint8_t* pY, uint8_t* pCb, uint8_t* pCr, int32_t nCount);
// The same with every output sample complemented (255 - value).
void YccToRgbPlanesInverted(uint8_t* pY, uint8_t* pCb, uint8_t* pCr, int32_t nCount);

// Converts n samples of three rows into n interleaved RGB pixels at pOut.  The tables must
// be held.
void YccToRgbInterleaved(const uint8_t* pY, const uint8_t* pCb, const uint8_t* pCr, uint8_t* pOut, int32_t n);

// One pixel through the tables (reference form of the plane conversions).
void YccToRgbPixel(const YccTables& tables, int y, int cb, int cr, uint8_t rgb[3]);

}  // namespace kv::jpeg
