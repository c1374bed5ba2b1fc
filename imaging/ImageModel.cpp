/*
 * Builds the colour tables and format records shared by images and buffers. Tables are handed out
 * as shared pointers to const, so several formats can hold one without copying it.
 */
#include "imaging/ImageModel.h"

#include "imaging/ImageException.h"

namespace kv::imaging {

ColorTable::ColorTable(std::vector<RgbEntry> entries) : m_entries(std::move(entries))
{
    // Count answers an int16_t, in which 40000 entries would show as -25536; the surplus entries
    // are dropped.
    if (m_entries.size() > 32767) {
        m_entries.resize(32767);
    }
}

std::shared_ptr<const ColorTable> ColorTable::StandardGray()
{
    std::vector<RgbEntry> entries(256);
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto n = static_cast<uint8_t>(i);
        entries[i] = {n, n, n};
    }
    return std::make_shared<const ColorTable>(std::move(entries));
}

bool ColorTablesEqual(const ColorTable* pA, const ColorTable* pB)
{
    // Two missing tables do not count as equal either.
    if (pA == nullptr || pB == nullptr) {
        return false;
    }
    return pA->Entries() == pB->Entries();
}

ImageFormat MakeImageFormat(int32_t nPixelType, int64_t nWidth, std::shared_ptr<const ColorTable> pColorTable)
{
    if (!IsValidPixelType(nPixelType)) {
        throw CImageException(kImageErrPixelType);
    }
    // Must precede the lines below, so that row bytes and samples are those of Rgb24.
    if (nPixelType == Rgb32) {
        nPixelType = Rgb24;
    }
    ImageFormat format;
    format.nPixelType = nPixelType;
    format.nRowBytes = static_cast<int32_t>(RowBytesOf(nWidth, nPixelType));
    format.nSamplesPerPixel = SamplesPerPixelOf(nPixelType);
    format.nPlanes = 1;
    format.pColorTable = std::move(pColorTable);
    return format;
}

}  // namespace kv::imaging
