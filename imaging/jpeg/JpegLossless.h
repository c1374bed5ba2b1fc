// Limits of the lossless process.
#pragma once

#include <cstdint>

namespace kv::jpeg {

// The widest lossless row the decoder accepts.
inline constexpr int32_t kLosslessRowWidth = 65536;

}  // namespace kv::jpeg
