// TIFF 6.0 tag numbers and field types used by the library.
#pragma once

#include <cstdint>

namespace kv::imaging {

enum TiffTagNumber : int32_t {
    kTagNewSubfileType = 254,
    kTagImageWidth = 256,
    kTagImageLength = 257,
    kTagBitsPerSample = 258,
    kTagCompression = 259,
    kTagPhotometric = 262,
    kTagFillOrder = 266,
    kTagImageDescription = 270,
    kTagMake = 271,
    kTagModel = 272,
    kTagStripOffsets = 273,
    kTagOrientation = 274,
    kTagSamplesPerPixel = 277,
    kTagRowsPerStrip = 278,
    kTagStripByteCounts = 279,
    kTagXResolution = 282,
    kTagYResolution = 283,
    kTagPlanarConfiguration = 284,
    kTagT4Options = 292,
    kTagT6Options = 293,
    kTagResolutionUnit = 296,
    kTagPredictor = 317,
    kTagColorMap = 320,
    kTagTileWidth = 322,
    kTagTileLength = 323,
    kTagTileOffsets = 324,
    kTagTileByteCounts = 325,
    kTagOpiProxy = 351,
    kTagJpegProc = 512,
    kTagJpegInterchangeFormat = 513,
    kTagJpegInterchangeFormatLength = 514,
    kTagJpegRestartInterval = 515,
    kTagJpegLosslessPredictors = 517,
    kTagJpegPointTransforms = 518,
    kTagJpegQTables = 519,
    kTagJpegDcTables = 520,
    kTagJpegAcTables = 521,
    kTagYCbCrPositioning = 531,
    kTagImageId = 32781,
    kTagIptc = 33723,
    kTagIccProfile = 34675,
};

enum TiffFieldType : uint16_t {
    kTiffByte = 1,
    kTiffAscii = 2,
    kTiffShort = 3,
    kTiffLong = 4,
    kTiffRational = 5,
    kTiffSByte = 6,
};

// Bytes of one value of a field type, 0 for a type the library does not read.
int32_t TiffTypeSize(uint16_t nType);

// The storage type the library keeps for a tag, or 0 when the entry's own type decides.
uint16_t TiffStorageType(int32_t nTag);

}  // namespace kv::imaging
