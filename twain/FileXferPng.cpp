// TWFF_PNG through libpng (writing only; every page is read by the source's own codec).
#include "log/DebugLog.h"
#include "twain/FileXferWriter.h"

#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <vector>

namespace {

void WriteToDescriptor(png_structp pPng, png_bytep pData, png_size_t nLength)
{
    const int fd = *static_cast<int*>(png_get_io_ptr(pPng));
    while (nLength > 0) {
        const ssize_t n = ::write(fd, pData, nLength);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            png_error(pPng, "the file could not be written");
        pData += n;
        nLength -= static_cast<png_size_t>(n);
    }
}

void FlushNothing(png_structp) { }

// libpng's messages go to the debug log, never to the host's standard error.
[[noreturn]] void OnPngError(png_structp pPng, png_const_charp pszText)
{
    DebugLogError("libpng: %s", pszText);
    png_longjmp(pPng, 1);
}

void OnPngWarning(png_structp, png_const_charp pszText)
{
    DebugLogMessage("libpng: %s", pszText);
}

png_uint_32 PixelsPerMetre(double dDpi)
{
    return dDpi > 0 && dDpi < 1e6 ? static_cast<png_uint_32>(std::lround(dDpi / 0.0254)) : 0;
}

// The header, the rows and the end. An error of libpng jumps out of here: only values live in
// this frame, so the jump skips no destructor; the rows are read through the caller's block.
bool WriteImage(png_structp pPng, png_infop pInfo, const CXferPage& page, png_bytep pBlock, DWORD nBlockBytes,
                std::size_t nRowBytes)
{
    const int nDepth = page.nBits == 1 ? 1 : 8;
    const int nColorType = page.nBits == 24 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY;
    png_set_IHDR(pPng, pInfo, static_cast<png_uint_32>(page.nWidth), static_cast<png_uint_32>(page.nHeight), nDepth,
                 nColorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    const png_uint_32 nX = PixelsPerMetre(page.dXResolution);
    const png_uint_32 nY = PixelsPerMetre(page.dYResolution);
    if (nX > 0 && nY > 0)
        png_set_pHYs(pPng, pInfo, nX, nY, PNG_RESOLUTION_METER);
    png_write_info(pPng, pInfo);
    int nRow = 0;
    BOOL bMore = TRUE;
    while (nRow < page.nHeight && bMore) {
        DWORD nBytes = nBlockBytes;
        bMore = page.fnRows(pBlock, nBytes);
        const int nRows = static_cast<int>(nBytes / nRowBytes);
        if (nRows == 0 && bMore)
            return false;
        for (int i = 0; i < nRows && nRow < page.nHeight; ++i, ++nRow)
            png_write_row(pPng, pBlock + static_cast<std::size_t>(i) * nRowBytes);
    }
    if (nRow != page.nHeight)
        return false;
    png_write_end(pPng, pInfo);
    return true;
}

// The one return point of libpng's errors.
bool WriteRows(png_structp pPng, png_infop pInfo, const CXferPage& page, png_bytep pBlock, DWORD nBlockBytes,
               std::size_t nRowBytes)
{
    if (setjmp(png_jmpbuf(pPng)) != 0)
        return false;
    return WriteImage(pPng, pInfo, page, pBlock, nBlockBytes, nRowBytes);
}

}  // namespace

bool WritePngPage(int fd, const CXferPage& page)
{
    if (page.nWidth <= 0 || page.nHeight <= 0)
        return false;
    const std::size_t nRowBytes =
        (static_cast<std::size_t>(page.nWidth) * static_cast<std::size_t>(page.nBits) + 7) / 8;
    const std::size_t nBlockRows = std::max<std::size_t>(1, 65536 / nRowBytes);
    std::vector<png_byte> block(nRowBytes * nBlockRows);
    png_structp pPng = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, &OnPngError, &OnPngWarning);
    if (pPng == nullptr)
        return false;
    png_infop pInfo = png_create_info_struct(pPng);
    if (pInfo == nullptr) {
        png_destroy_write_struct(&pPng, nullptr);
        return false;
    }
    int fdOut = fd;
    png_set_write_fn(pPng, &fdOut, &WriteToDescriptor, &FlushNothing);
    bool bWritten = false;
    try {
        bWritten = WriteRows(pPng, pInfo, page, block.data(), static_cast<DWORD>(block.size()), nRowBytes);
    } catch (...) {
        // A page that does not decode: libpng's structures go first.
        png_destroy_write_struct(&pPng, &pInfo);
        throw;
    }
    png_destroy_write_struct(&pPng, &pInfo);
    return bWritten;
}
