// The records that describe a picture: format, colour table, region, bounds, resolution.
#pragma once

#include "imaging/PixelType.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace kv::imaging {

struct RgbEntry {
    uint8_t nRed;
    uint8_t nGreen;
    uint8_t nBlue;
    bool operator==(const RgbEntry&) const = default;
};

// A colour table of up to 32767 entries (red, green, blue).
class ColorTable {
public:
    ColorTable() = default;
    explicit ColorTable(std::vector<RgbEntry> entries);

    int16_t Count() const { return static_cast<int16_t>(m_entries.size()); }
    const RgbEntry& Entry(size_t nIndex) const { return m_entries[nIndex]; }
    const std::vector<RgbEntry>& Entries() const { return m_entries; }

    // The 256 entries (i, i, i).
    static std::shared_ptr<const ColorTable> StandardGray();

private:
    std::vector<RgbEntry> m_entries;
};

// Equal when both exist, their counts are equal and every entry matches.
bool ColorTablesEqual(const ColorTable* pA, const ColorTable* pB);

// Format descriptor of an image or a buffer.
struct ImageFormat {
    int32_t nPixelType = 0;
    int32_t nRowBytes = 0;
    int32_t nSamplesPerPixel = 0;
    int32_t nPlanes = 1;
    std::shared_ptr<const ColorTable> pColorTable;
};

// Sets up a format for a pixel type and width: type 8 is taken as 7; an invalid type raises
// -3500.
ImageFormat MakeImageFormat(int32_t nPixelType, int64_t nWidth,
                            std::shared_ptr<const ColorTable> pColorTable = nullptr);

// A rectangle of an image: the full image size, then left, top, right, bottom (exclusive).
struct ImageRegion {
    int32_t nFullWidth = 0;
    int32_t nFullHeight = 0;
    int32_t nLeft = 0;
    int32_t nTop = 0;
    int32_t nRight = 0;
    int32_t nBottom = 0;

    int64_t Width() const { return int64_t{nRight} - nLeft; }
    int64_t Height() const { return int64_t{nBottom} - nTop; }
};

struct ImageBounds {
    int32_t nLeft = 0;
    int32_t nTop = 0;
    int32_t nRight = 0;
    int32_t nBottom = 0;
};

// 16.16 fixed-point dots per inch.
struct Resolution {
    int32_t nX = 0;
    int32_t nY = 0;
};

inline constexpr int32_t kDpi72 = 0x480000;

}  // namespace kv::imaging
