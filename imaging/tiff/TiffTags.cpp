/*
 * Answers two lookups about TIFF fields: how many bytes one value of a type takes, and which type
 * a known tag is stored as. The second searches a constant table from front to back, and both use
 * 0 to say that there is no answer, so callers must test for it.
 */
#include "imaging/tiff/TiffTags.h"

#include <array>

namespace kv::imaging {
namespace {

// One row of the table: a tag number and the field type it is stored as.
struct StorageEntry {
    int32_t nTag;
    uint16_t nStorage;
};

// Storage types of the tags the library knows (TIFF 6.0 Section 8 and the JPEG fields).
constexpr std::array<StorageEntry, 39> kStorage = {{
    {kTagNewSubfileType, kTiffLong},
    {kTagImageWidth, kTiffLong},
    {kTagImageLength, kTiffLong},
    {kTagStripOffsets, kTiffLong},
    {kTagStripByteCounts, kTiffLong},
    {kTagTileOffsets, kTiffLong},
    {kTagTileByteCounts, kTiffLong},
    {kTagJpegInterchangeFormat, kTiffLong},
    {kTagJpegInterchangeFormatLength, kTiffLong},
    {kTagJpegQTables, kTiffLong},
    {kTagJpegDcTables, kTiffLong},
    {kTagJpegAcTables, kTiffLong},
    {kTagBitsPerSample, kTiffShort},
    {kTagCompression, kTiffShort},
    {kTagPhotometric, kTiffShort},
    {kTagOrientation, kTiffShort},
    {kTagSamplesPerPixel, kTiffShort},
    {kTagRowsPerStrip, kTiffShort},
    {kTagPlanarConfiguration, kTiffShort},
    {kTagResolutionUnit, kTiffShort},
    {kTagPredictor, kTiffShort},
    {kTagColorMap, kTiffShort},
    {kTagTileWidth, kTiffShort},
    {kTagTileLength, kTiffShort},
    {kTagOpiProxy, kTiffShort},
    {kTagJpegProc, kTiffShort},
    {kTagJpegRestartInterval, kTiffShort},
    {kTagJpegLosslessPredictors, kTiffShort},
    {kTagJpegPointTransforms, kTiffShort},
    {kTagYCbCrPositioning, kTiffShort},
    {kTagImageDescription, kTiffAscii},
    {kTagMake, kTiffAscii},
    {kTagModel, kTiffAscii},
    {kTagImageId, kTiffAscii},
    {kTagXResolution, kTiffRational},
    {kTagYResolution, kTiffRational},
    {kTagIptc, kTiffByte},
    {kTagIccProfile, kTiffByte},
    {0, 0},
}};

}  // namespace

int32_t TiffTypeSize(uint16_t nType)
{
    switch (nType) {
    case kTiffByte:
    case kTiffAscii:
    case kTiffSByte: return 1;
    case kTiffShort: return 2;
    case kTiffLong: return 4;
    // A rational is two 4-byte numbers, numerator then denominator, so three of them take 24
    // bytes.
    case kTiffRational: return 8;
    default: return 0;
    }
}

uint16_t TiffStorageType(int32_t nTag)
{
    for (const StorageEntry& entry : kStorage) {
        // The test for 0 keeps the closing {0, 0} row from counting as a match for tag 0.
        if (entry.nTag == nTag && entry.nStorage != 0) {
            return entry.nStorage;
        }
    }
    // Tags without a row, such as kTagFillOrder, end here.
    return 0;
}

}  // namespace kv::imaging
