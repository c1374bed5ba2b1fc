// TWFF_TIFF through libtiff (writing only; every page is read by the source's own codec).
#include "log/DebugLog.h"
#include "twain/FileXferWriter.h"

#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// libtiff's messages go to the debug log, never to the host's standard error.
int LogTiffMessage(TIFF*, void*, const char* pszModule, const char* pszFormat, va_list args)
{
    char szText[512];
    std::vsnprintf(szText, sizeof szText, pszFormat, args);
    DebugLogError("libtiff %s: %s", pszModule != nullptr ? pszModule : "", szText);
    return 1;
}

struct TiffCloser {
    void operator()(TIFF* pTiff) const { TIFFClose(pTiff); }
};

// Rows per block read from the page: about 64 KiB.
int RowsPerBlock(std::size_t nRowBytes)
{
    return static_cast<int>(std::max<std::size_t>(1, 65536 / std::max<std::size_t>(1, nRowBytes)));
}

}  // namespace

bool WriteTiffPage(int fd, const CXferPage& page)
{
    if (page.nWidth <= 0 || page.nHeight <= 0)
        return false;
    // libtiff closes the descriptor it was given: it gets its own.
    const int fdTiff = ::dup(fd);
    if (fdTiff < 0)
        return false;
    TIFFOpenOptions* pOptions = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(pOptions, &LogTiffMessage, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(pOptions, &LogTiffMessage, nullptr);
    std::unique_ptr<TIFF, TiffCloser> pTiff(TIFFFdOpenExt(fdTiff, "page", "w", pOptions));
    TIFFOpenOptionsFree(pOptions);
    if (pTiff == nullptr) {
        ::close(fdTiff);
        return false;
    }
    TIFF* tif = pTiff.get();
    const bool bBilevel = page.nBits == 1;
    const int nSamples = page.nBits == 24 ? 3 : 1;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(page.nWidth));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(page.nHeight));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bBilevel ? 1 : 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, nSamples);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, page.dXResolution);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, page.dYResolution);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    if (bBilevel) {
        // Fax pages as fax readers expect them: Group 4, 0 for white, one strip.
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(page.nHeight));
    } else {
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, nSamples == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    }

    const std::size_t nRowBytes =
        (static_cast<std::size_t>(page.nWidth) * static_cast<std::size_t>(page.nBits) + 7) / 8;
    const int nBlockRows = RowsPerBlock(nRowBytes);
    std::vector<uint8_t> block(nRowBytes * static_cast<std::size_t>(nBlockRows));
    int nRow = 0;
    BOOL bMore = TRUE;
    while (nRow < page.nHeight && bMore) {
        DWORD nBytes = static_cast<DWORD>(block.size());
        bMore = page.fnRows(block.data(), nBytes);
        const int nRows = static_cast<int>(nBytes / nRowBytes);
        if (nRows == 0 && bMore)
            return false;
        for (int i = 0; i < nRows && nRow < page.nHeight; ++i, ++nRow) {
            uint8_t* pRow = block.data() + static_cast<std::size_t>(i) * nRowBytes;
            if (bBilevel) {
                for (std::size_t n = 0; n < nRowBytes; ++n)
                    pRow[n] = static_cast<uint8_t>(~pRow[n]);
            }
            if (TIFFWriteScanline(tif, pRow, static_cast<uint32_t>(nRow), 0) != 1)
                return false;
        }
    }
    if (nRow != page.nHeight)
        return false;
    // The directory and the data reach the file before it is closed.
    return TIFFWriteDirectory(tif) == 1;
}
