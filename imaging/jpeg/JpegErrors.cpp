/*
 * Turns a JPEG error code into a thrown CImageException.
 */
#include "imaging/jpeg/JpegErrors.h"

#include "imaging/ImageException.h"

namespace kv::jpeg {

bool JpegFail(int32_t nCode)
{
    throw kv::imaging::CImageException(nCode);
}

}  // namespace kv::jpeg
