#include "imaging/jpeg/JpegErrors.h"

namespace kv::jpeg {
namespace {

// The codec library keeps one last-error record for the whole process (it is used by one
// thread at a time, like the rest of the library).
int32_t g_nLastError = kJpegErrUndefined;

// Called with every recorded code after it has been stored; a place to set a breakpoint.
void OnJpegError(int32_t /*nCode*/) {}

}  // namespace

bool JpegFail(int32_t nCode)
{
    g_nLastError = nCode;
    OnJpegError(nCode);
    return false;
}

int32_t JpegLastError() { return g_nLastError; }

}  // namespace kv::jpeg
