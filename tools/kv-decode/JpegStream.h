// kv-decode --jpeg: decodes a JPEG stream file through the library's JPEG image class.
#pragma once

#include <cstdint>
#include <string>

namespace kv::tools {

// Decodes strInput in bands of nBandRows rows into the PNM file strOutput; answers the
// process exit code (0 on success), after printing any failure on standard error.
int DecodeJpegStream(const std::string& strInput, const std::string& strOutput, int32_t nBandRows);

}  // namespace kv::tools
