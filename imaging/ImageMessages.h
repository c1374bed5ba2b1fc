// The codec core's numbered error messages (codes 10000 to 10058), UTF-8.
#pragma once

#include <cstdint>

namespace kv::imaging {

// The fixed message for a codec core code, or nullptr for a code outside 10000..10058.
const char* ImageErrorMessage(int32_t nCode);

}  // namespace kv::imaging
