// libFuzzer target: the JPEG image class over a raw stream, band by band.
#include "imaging/ImageBuffer.h"
#include "imaging/ImageException.h"
#include "imaging/MemoryFile.h"
#include "imaging/jpeg/JpegImageFile.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

using namespace kv::imaging;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    if (nSize < 2)
        return 0;
    // The first byte picks the band cache; the rest is the stream.
    const int32_t nOption = pData[0] & 1;
    std::vector<uint8_t> stream(pData + 1, pData + nSize);
    CMemoryFile file;
    file.Attach(stream.data(), stream.size());
    try {
        CJpegImageFile image(kDpi72, kDpi72);
        image.SetOption(nOption);
        image.ReadHeader(file);
        ImageBounds bounds;
        image.GetBounds(bounds);
        // Lossless data is decoded whole at the first region: keep it small here.
        if (image.Codec()->DeliveryMode() == 2 && int64_t{bounds.nRight} * bounds.nBottom > 1000000)
            return 0;
        // Bands of 8 rows over at most 1024 columns, and no more than about four million
        // pixels decoded per input, however large the stream says the image is.
        const int32_t nRight = std::min(bounds.nRight, 1024);
        const int32_t nBands = std::clamp<int32_t>(4000000 / std::max(1, bounds.nRight) / 8, 1, 48);
        for (int32_t nTop = 0, n = 0; nTop < bounds.nBottom && n < nBands; nTop += 8, ++n) {
            CImageBuffer buffer({bounds.nRight, bounds.nBottom, nOption ? -3 : 0, nTop, nRight, nTop + 8});
            image.ReadRegion(buffer);
        }
    } catch (const CImagingException&) {
    } catch (const std::bad_alloc&) { }
    return 0;
}
