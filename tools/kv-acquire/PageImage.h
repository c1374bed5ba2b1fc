// One acquired page as kv-acquire keeps it: top-down rows in the TWAIN form (1-bit black and
// white with 0 for black, 8-bit grey, 24-bit RGB) and its resolution.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvacquire {

struct CPageImage {
    int nWidth = 0;
    int nHeight = 0;
    int nBitsPerPixel = 0;  // 1, 8 or 24
    double dXDpi = 0;
    double dYDpi = 0;
    std::vector<uint8_t> rows;  // nHeight rows of RowBytes()
    size_t RowBytes() const { return (static_cast<size_t>(nWidth) * static_cast<size_t>(nBitsPerPixel) + 7) / 8; }
};

// A packed device-independent bitmap (BITMAPINFOHEADER, colour table, bottom-up rows) of
// nBytes as a page; false when it is not one of the three forms.
bool PageFromDib(const uint8_t* pDib, size_t nBytes, CPageImage& page, std::string& strError);
// Writes the page as a PNG file with its resolution; false (and strError) on failure.
bool WritePng(const CPageImage& page, const std::string& strPath, std::string& strError);

}  // namespace kvacquire
