// JPEG pages (compressions 6 and 7): the whole JPEG stream is taken to start at the first
// strip and is read by a JPEG image object sharing this image's file.
#include "ImageException.h"
#include "TiffImageFile.h"

namespace kv::imaging {

void CTiffImageFile::ReadJpegRegion(CImageBuffer& /*buffer*/)
{
    // Until the JPEG image class is wired in, JPEG pages pass ReadHeader but cannot be read.
    throw CImageException(kImageErrNotImplemented);
}

}  // namespace kv::imaging
