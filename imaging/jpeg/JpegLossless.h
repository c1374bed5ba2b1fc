// The lossless process's two-row working buffer, shared by the library.
#pragma once

#include "JpegCodec.h"

namespace kv::jpeg {

inline constexpr int32_t kLosslessRowWidth = 65536;

// The library's two-row buffer (four planes), or nullptr when the library was started
// without the lossless option.
CBandBuffer* JpegLosslessRows();

}  // namespace kv::jpeg
