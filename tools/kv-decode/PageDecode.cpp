/*
 * Lists the pages of a TIFF file or decodes one of them to a PNM file in bands. Pages form a
 * chain: the offset of the next one is asked of the current page, so both jobs read the first
 * header and step forward until the offset is 0 or the wanted page is reached. Errors travel as
 * exceptions to the entry points, which return the exit code from ReportCurrentException.
 */
#include "PageDecode.h"

#include "imaging/DiskFile.h"
#include "imaging/ImageException.h"
#include "imaging/ImageMessages.h"
#include "imaging/tiff/TiffImageFile.h"

#include "PnmWriter.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>

namespace kv::tools {

using kv::imaging::Bilevel;
using kv::imaging::CDiskFile;
using kv::imaging::CImageBuffer;
using kv::imaging::CImageException;
using kv::imaging::CImageFileException;
using kv::imaging::CTiffImageFile;
using kv::imaging::FaxCoding;
using kv::imaging::Gray4;
using kv::imaging::Gray8;
using kv::imaging::ImageBounds;
using kv::imaging::ImageErrorMessage;
using kv::imaging::ImageFormat;
using kv::imaging::ImageRegion;
using kv::imaging::kReaderBufferSize;
using kv::imaging::OpenMode;
using kv::imaging::Palette4;
using kv::imaging::Palette8;
using kv::imaging::Resolution;
using kv::imaging::Rgb16;
using kv::imaging::Rgb24;
using kv::imaging::Rgb32;

// The name of a page's compression as --info prints it beside the number.
const char* CompressionName(const CTiffImageFile& image)
{
    // Code 3 covers both Group 3 codings, so the page itself is asked which one it uses; 8 and
    // 32946 are two codes for Deflate.
    switch (image.Compression()) {
    case 1: return "none";
    case 3: return image.FaxCodingOfPage() == FaxCoding::Group3TwoD ? "CCITT Group 3 2-D" : "CCITT Group 3";
    case 4: return "CCITT Group 4";
    case 6: return "old-style JPEG";
    case 5: return "LZW";
    case 7: return "JPEG";
    case 8:
    case 32946: return "Deflate";
    case 32773: return "PackBits";
    default: return "unknown";
    }
}

const char* PixelTypeName(int32_t nType)
{
    switch (nType) {
    case Bilevel: return "Bilevel";
    case Gray4: return "Gray4";
    case Gray8: return "Gray8";
    case Palette4: return "Palette4";
    case Palette8: return "Palette8";
    case Rgb16: return "Rgb16";
    case Rgb24: return "Rgb24";
    case Rgb32: return "Rgb32";
    default: return "unknown";
    }
}

// Must be called from inside a catch block: it rethrows the exception in flight to sort it by
// type, and a bare throw with none in flight ends the program. Callers can thus share one catch
// (...) and one set of messages.
int ReportCurrentException()
{
    try {
        throw;
    } catch (const CImageException& e) {
        // A code without a message text falls back to the exception's own report.
        const char* szText = ImageErrorMessage(e.Code());
        std::fprintf(stderr, "error %d: %s\n", e.Code(), szText != nullptr ? szText : e.ReportText().c_str());
    } catch (const CImageFileException& e) {
        // The cause number is printed along with the text.
        std::fprintf(stderr, "error: file: %s (cause %d)\n", e.ReportText().c_str(), e.Cause());
    } catch (const std::bad_alloc&) {
        // Stands before std::exception, its base class, which would otherwise catch it first.
        std::fputs("error: out of memory\n", stderr);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
    }
    return 1;
}

namespace {

// Opens the file and makes page nPage current; throws std::runtime_error when the file has
// fewer pages.
void SelectTiffPage(CTiffImageFile& image, CDiskFile& file, int32_t nPage)
{
    file.OpenExisting(OpenMode::Read);
    image.SetFileShared(true);
    image.ReadHeader(file);
    // Pages count from 0, and the header read above already makes page 0 current. Page 2 therefore
    // takes two steps, and a file of two pages throws on the second.
    for (int32_t i = 0; i < nPage; ++i) {
        const int64_t nNext = image.NextPageOffset();
        if (nNext == 0) {
            throw std::runtime_error("the file has no page " + std::to_string(nPage));
        }
        // The same three calls in the same order move to the next page in PrintTiffInfo; keep the
        // two loops alike.
        image.ResetDecoders();
        image.SelectPage(nNext, 0);
        image.ReadHeader(file);
    }
}

}  // namespace

int PrintTiffInfo(const std::string& strInput)
{
    try {
        CDiskFile file(strInput);
        file.OpenExisting(OpenMode::Read);
        CTiffImageFile image;
        image.SetFileShared(true);
        image.ReadHeader(file);
        // Each line is printed as its page is reached, so an error further down the chain still
        // leaves the earlier pages listed, with exit code 1.
        for (int32_t nPage = 0;; ++nPage) {
            ImageBounds bounds;
            ImageFormat format;
            Resolution resolution;
            image.GetBounds(bounds);
            image.GetFormat(format);
            image.GetResolution(resolution);
            // The resolution is fixed point with 16 fraction bits: 19660800 / 65536 prints as
            // 300.00.
            std::printf("page %d: %dx%d %s compression %d (%s) resolution %.2fx%.2f dpi\n", nPage, bounds.nRight,
                        bounds.nBottom, PixelTypeName(format.nPixelType), image.Compression(), CompressionName(image),
                        resolution.nX / 65536.0, resolution.nY / 65536.0);
            const int64_t nNext = image.NextPageOffset();
            if (nNext == 0) {
                break;
            }
            image.ResetDecoders();
            image.SelectPage(nNext, 0);
            image.ReadHeader(file);
        }
        return 0;
    } catch (...) {
        return ReportCurrentException();
    }
}

int DecodeTiffPage(const std::string& strInput, int32_t nPage, int32_t nBandRows, const std::string& strOutput,
                   bool bFaxDiagnostics)
{
    try {
        CDiskFile file(strInput);
        CTiffImageFile image;
        // Installed before the first header is read, so the handler is in place for the whole
        // decode.
        if (bFaxDiagnostics) {
            image.SetDiagnostics([](std::string_view strLine) {
                // The length is passed explicitly because a string_view need not end in a null
                // character.
                std::fprintf(stderr, "%.*s\n", static_cast<int>(strLine.size()), strLine.data());
            });
        }
        SelectTiffPage(image, file, nPage);
        // Comes after SelectTiffPage, which is what opens the file.
        file.SetBuffer(kReaderBufferSize);
        ImageBounds bounds;
        ImageFormat format;
        image.GetBounds(bounds);
        image.GetFormat(format);
        // Created only once the page has been found and its format read, so a page number past the
        // end is reported before the writer is given strOutput.
        CPnmWriter writer(strOutput, bounds.nRight, bounds.nBottom, format);
        for (int32_t nTop = 0; nTop < bounds.nBottom; nTop += nBandRows) {
            // The band is cut to the rows that remain before it is added to nTop, so a very large
            // nBandRows cannot overflow nBottom. With 100 rows and bands of 64, the second band is
            // 64-100.
            const int32_t nBottom = nTop + std::min(nBandRows, bounds.nBottom - nTop);
            CImageBuffer band(ImageRegion{bounds.nRight, bounds.nBottom, 0, nTop, bounds.nRight, nBottom});
            image.ReadRegion(band);
            for (int32_t y = 0; y < nBottom - nTop; ++y) {
                writer.WriteRow(band.Row(y));
            }
        }
        writer.Close();
        return 0;
    } catch (...) {
        return ReportCurrentException();
    }
}

}  // namespace kv::tools
