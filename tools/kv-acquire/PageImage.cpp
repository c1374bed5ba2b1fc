/*
 * Turns a packed bitmap held in memory into a CPageImage and writes such a page out as a PNG file.
 * PageFromDib checks the header and the total size before it touches page, then copies the rows
 * into top-down order with the padding dropped. WritePng relies on that layout: it hands each row
 * to libpng unchanged. Both answer false with a reason in strError.
 */
#include "PageImage.h"

#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace kvacquire {

namespace {

// Builds the value byte by byte, low byte first, so p needs no alignment and the host's byte order
// does not matter.
uint32_t Get32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t Get16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

}  // namespace

bool PageFromDib(const uint8_t* pDib, size_t nBytes, CPageImage& page, std::string& strError)
{
    if (nBytes < 40 || Get32(pDib) != 40) {
        strError = "not a BITMAPINFOHEADER";
        return false;
    }
    // Read as signed: a negative height, which marks a top-down bitmap, is refused below along
    // with zero.
    const auto nWidth = static_cast<int32_t>(Get32(pDib + 4));
    const auto nHeight = static_cast<int32_t>(Get32(pDib + 8));
    const int nBits = Get16(pDib + 14);
    const uint32_t nColors = Get32(pDib + 32);
    if (nWidth <= 0 || nHeight <= 0 || (nBits != 1 && nBits != 8 && nBits != 24) || nColors > 256) {
        strError = "unexpected bitmap layout";
        return false;
    }
    // Bitmap rows are padded to four bytes, page rows only to a whole byte: 100 pixels at 1 bit
    // take 16 bytes here and 13 in RowBytes().
    const size_t nStride = ((size_t(nWidth) * size_t(nBits) + 31) / 32) * 4;
    // The rows follow the header and four bytes per colour: 2 colours put them at 48, and a count
    // of 0 puts them at 40.
    const size_t nOffset = 40 + 4 * size_t(nColors);
    if (nOffset + nStride * size_t(nHeight) > nBytes) {
        strError = "bitmap shorter than its header says";
        return false;
    }
    page.nWidth = nWidth;
    page.nHeight = nHeight;
    page.nBitsPerPixel = nBits;
    // The header holds pixels per metre; 11811 * 0.0254 gives about 300 dpi.
    page.dXDpi = Get32(pDib + 24) * 0.0254;
    page.dYDpi = Get32(pDib + 28) * 0.0254;
    const size_t nRowBytes = page.RowBytes();
    page.rows.assign(nRowBytes * size_t(nHeight), 0);
    const uint8_t* pTable = pDib + 40;
    for (int y = 0; y < nHeight; ++y) {
        // The last stored row is the top of the page, so y = 0 reads row nHeight - 1.
        const uint8_t* pSource = pDib + nOffset + size_t(nHeight - 1 - y) * nStride;
        uint8_t* pDest = page.rows.data() + size_t(y) * nRowBytes;
        if (nBits == 24) {
            for (int x = 0; x < nWidth; ++x) {
                // Bitmap pixels are stored blue, green, red; the page keeps red, green, blue.
                pDest[3 * x + 0] = pSource[3 * x + 2];
                pDest[3 * x + 1] = pSource[3 * x + 1];
                pDest[3 * x + 2] = pSource[3 * x + 0];
            }
        } else if (nBits == 8) {
            // Grey through the colour table (its blue entry).
            for (int x = 0; x < nWidth; ++x)
                pDest[x] = pSource[x] < nColors ? pTable[4 * pSource[x]] : pSource[x];
        } else {
            // 0 is the colour table's first entry; PNG's 1-bit grey has 0 for black.
            const bool bInverted = nColors >= 2 && pTable[0] > pTable[4];
            for (size_t i = 0; i < nRowBytes; ++i)
                pDest[i] = bInverted ? static_cast<uint8_t>(~pSource[i]) : pSource[i];
        }
    }
    return true;
}

bool WritePng(const CPageImage& page, const std::string& strPath, std::string& strError)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> pFile(std::fopen(strPath.c_str(), "wb"), &std::fclose);
    if (!pFile) {
        strError = "cannot create " + strPath + ": " + std::strerror(errno);
        return false;
    }
    png_structp pPng = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop pInfo = pPng != nullptr ? png_create_info_struct(pPng) : nullptr;
    if (pInfo == nullptr) {
        png_destroy_write_struct(&pPng, nullptr);
        strError = "libpng could not start";
        return false;
    }
    // A libpng error in any call below jumps back here. pPng and pInfo are set before this point
    // and not changed until the final destroy, so they are still valid for the cleanup, and pFile
    // closes on return.
    if (setjmp(png_jmpbuf(pPng))) {
        png_destroy_write_struct(&pPng, &pInfo);
        strError = "libpng failed writing " + strPath;
        return false;
    }
    png_init_io(pPng, pFile.get());
    const int nColorType = page.nBitsPerPixel == 24 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY;
    const int nDepth = page.nBitsPerPixel == 1 ? 1 : 8;
    png_set_IHDR(pPng, pInfo, static_cast<png_uint_32>(page.nWidth), static_cast<png_uint_32>(page.nHeight), nDepth,
                 nColorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Undoes the dpi conversion; rounding brings 299.9994 dpi back to 11811 pixels per metre.
    png_set_pHYs(pPng, pInfo, static_cast<png_uint_32>(std::lround(page.dXDpi / 0.0254)),
                 static_cast<png_uint_32>(std::lround(page.dYDpi / 0.0254)), PNG_RESOLUTION_METER);
    png_write_info(pPng, pInfo);
    for (int y = 0; y < page.nHeight; ++y)
        png_write_row(pPng, page.rows.data() + size_t(y) * page.RowBytes());
    png_write_end(pPng, pInfo);
    png_destroy_write_struct(&pPng, &pInfo);
    return true;
}

}  // namespace kvacquire
