// Fuzz target: the TIFF page reader over every page of the input (uncompressed, Group 3,
// LZW, PackBits and Deflate), in bands, plus a few regions with odd and negative origins.
#include "imaging/ImageException.h"
#include "imaging/MemoryFile.h"
#include "imaging/fax/FaxLookup.h"
#include "imaging/tiff/TiffImageFile.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <new>

using namespace kv::imaging;

namespace {

// Keeps one input's work small: pages, rows and pixels read per page.
constexpr int kMaxPages = 8;
constexpr int64_t kMaxPixelsPerPage = 4 * 1024 * 1024;

void ReadPage(CTiffImageFile& image)
{
    ImageBounds bounds;
    image.GetBounds(bounds);
    const int64_t nWidth = bounds.nRight;
    // Rows are cut so that the page stays within the pixel limit: a width of 5000 leaves at most
    // 838 rows. The inner max keeps a zero width from dividing by zero.
    const int32_t nRows =
        static_cast<int32_t>(std::min<int64_t>(bounds.nBottom, kMaxPixelsPerPage / std::max<int64_t>(nWidth, 1)));
    // Bands follow each other downwards. The last one may reach below the page: 20 rows end with
    // the band from 16 to 24.
    for (int32_t nTop = 0; nTop < nRows; nTop += 8) {
        CImageBuffer band(ImageRegion{bounds.nRight, bounds.nBottom, 0, nTop, bounds.nRight, nTop + 8});
        image.ReadRegion(band);
    }
    // These regions go back to the top after the bands. For a width of 100 the first spans columns
    // -5 to 53, and the second runs 9 columns past the right edge.
    if (nWidth <= 4096) {
        CImageBuffer odd(ImageRegion{bounds.nRight, bounds.nBottom, -5, -3, bounds.nRight / 2 + 3, 7});
        image.ReadRegion(odd);
        CImageBuffer inner(ImageRegion{bounds.nRight, bounds.nBottom, 3, 1, bounds.nRight + 9, 4});
        image.ReadRegion(inner);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    CMemoryFile file;
    file.Attach(const_cast<uint8_t*>(pData), nSize);
    CTiffImageFile image;
    image.SetFileShared(true);
    try {
        image.ReadHeader(file);
    } catch (const CImagingException&) {
        return 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
    for (int nPage = 0; nPage < kMaxPages; ++nPage) {
        try {
            // Pages with other compressions are not decoded; only a strip is fetched, and that may
            // give none.
            if (image.Compression() == kCompressionNone || image.Compression() == kCompressionCcittG3 ||
                IsCodedCompression(image.Compression())) {
                ReadPage(image);
            } else if (auto pStrip = image.StripToMemoryFile(1)) {
                (void)pStrip->Size();
            }
        } catch (const CImagingException&) {
        } catch (const std::bad_alloc&) { }
        // A page that failed to read does not end the loop, as its header still gives the next
        // offset. Zero ends the chain, and kMaxPages stops one that loops back.
        const int64_t nNext = image.NextPageOffset();
        if (nNext == 0) {
            break;
        }
        image.ResetDecoders();
        image.SelectPage(nNext, 0);
        // Without a readable header there is neither a page to read nor an offset to follow, so
        // the input ends here.
        try {
            image.ReadHeader(file);
        } catch (const CImagingException&) {
            break;
        } catch (const std::bad_alloc&) {
            break;
        }
    }
    return 0;
}
