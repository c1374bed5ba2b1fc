#include "imaging/jpeg/JpegVectorise.h"

#include <cstdlib>

namespace kv::jpeg {

bool JpegUseAvx2()
{
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    // Decided once, on first use (a thread-safe initialisation); constant afterwards.
    static const bool s_bAvx2 = [] {
        const char* pszBaseline = std::getenv("KV_IMAGING_BASELINE");
        if (pszBaseline != nullptr && *pszBaseline != '\0' && *pszBaseline != '0')
            return false;
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return s_bAvx2;
#else
    return false;
#endif
}

}  // namespace kv::jpeg
