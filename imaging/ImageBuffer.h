// One rectangular region of pixels with its own format: what ReadRegion fills.
#pragma once

#include "imaging/ImageModel.h"
#include "imaging/LibraryBlock.h"

#include <cstddef>
#include <cstdint>

namespace kv::imaging {

class CImageBuffer {
public:
    // No pixels yet; the first SetFormat allocates them.
    explicit CImageBuffer(const ImageRegion& region);
    CImageBuffer(const CImageBuffer&) = delete;
    CImageBuffer& operator=(const CImageBuffer&) = delete;

    // Keeps the pixel block while it still covers bytes per row x new height + 1.
    void SetRegion(const ImageRegion& region);
    // Keeps the pixel block while it is large enough for the new bytes per row, otherwise
    // replaces it by a zero-filled one of bytes per row x height + 1.  A block larger than
    // the library's bound raises std::bad_alloc.
    void SetFormat(const ImageFormat& format);
    // Uses the caller's pixels (not owned; at least bytes per row x height + 1 bytes) and
    // answers the previous pixel pointer.  An owned block is freed first.
    uint8_t* AdoptPixels(const ImageFormat& format, uint8_t* pPixels, size_t nBytes);

    const ImageRegion& GetRegion() const { return m_region; }
    const ImageFormat& GetFormat() const { return m_format; }
    uint8_t* Pixels() { return m_pPixels; }
    const uint8_t* Pixels() const { return m_pPixels; }
    size_t PixelBytes() const { return m_nPixelBytes; }
    // Rows of the region (0 when bottom <= top).
    int32_t Rows() const;
    uint8_t* Row(int32_t nRow)
    {
        return m_pPixels + static_cast<size_t>(nRow) * static_cast<size_t>(m_format.nRowBytes);
    }

    // Complements every byte of every row.
    void Invert();
    // RGB -> BGR (and the 4-sample form) for Rgb24 and Rgb32; other types are left alone.
    void SwapSampleOrder();
    void FlipMirror(bool bMirror, bool bFlip);

private:
    size_t NeededBytes(int32_t nRowBytes) const;

    ImageFormat m_format;
    ImageRegion m_region;
    CLibraryBlock m_owned;
    uint8_t* m_pPixels = nullptr;
    size_t m_nPixelBytes = 0;
    bool m_bOwnsPixels = true;
};

}  // namespace kv::imaging
