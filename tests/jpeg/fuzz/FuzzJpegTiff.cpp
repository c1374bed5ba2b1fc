// libFuzzer target: the TIFF reader over JPEG-compressed pages.
#include "imaging/ImageBuffer.h"
#include "imaging/ImageException.h"
#include "imaging/MemoryFile.h"
#include "imaging/tiff/TiffImageFile.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

using namespace kv::imaging;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    std::vector<uint8_t> bytes(pData, pData + nSize);
    CMemoryFile file;
    file.Attach(bytes.data(), bytes.size());
    // Malformed input is expected to end in CImagingException or bad_alloc, and both count as a
    // normal run. Another exception type would escape, and libFuzzer would report it as a crash.
    try {
        CTiffImageFile image(kDpi72, kDpi72);
        image.ReadHeader(file);
        if (image.Compression() != kCompressionJpeg && image.Compression() != kCompressionJpegOld)
            return 0;
        ImageBounds bounds;
        image.GetBounds(bounds);
        const int32_t nRight = std::min(bounds.nRight, 1024);
        // Lowers the number of 8-row bands as pages get wider: a width of 100000 gives 40 rows and
        // so 5 bands, while a width of 1000 gives 500 and is capped at 48. The inner max keeps a
        // zero width from dividing by zero.
        const int32_t nBands = std::clamp<int32_t>(4000000 / std::max(1, bounds.nRight) / 8, 1, 48);
        for (int32_t nTop = 0, n = 0; nTop < bounds.nBottom && n < nBands; nTop += 8, ++n) {
            CImageBuffer buffer({bounds.nRight, bounds.nBottom, 0, nTop, nRight, nTop + 8});
            image.ReadRegion(buffer);
        }
    } catch (const CImagingException&) {
    } catch (const std::bad_alloc&) { }
    return 0;
}
