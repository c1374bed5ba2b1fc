// Stored settings texts: the saved password's pairs, the window value lists and the user-name
// format, whose check must keep every format it accepts safe for snprintf.
#include "settings/IntList.h"
#include "settings/SerialNo.h"
#include "settings/UserFormat.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize)
{
    const std::string_view strText(reinterpret_cast<const char*>(pData), nSize);
    kv::settings::SerialKey key{};
    for (std::size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<std::uint8_t>(i * 29 + 3);
    const std::string strPassword = kv::settings::UnscramblePassword(strText, key);
    if (strPassword.size() > kv::settings::kMaxSavedPasswordChars)
        std::abort();
    if (kv::settings::UnscramblePassword(kv::settings::ScramblePassword(strPassword, key, 17), key) != strPassword)
        std::abort();

    std::array<int, 3> values{-1, -1, -1};
    if (kv::settings::ParseIntList(strText, values) > values.size())
        std::abort();

    if (kv::settings::IsSafeUserFormat(strText)) {
        const std::string strUser = kv::settings::FormatUserName(strText, -32768);
        if (strUser.find_first_of("\r\n") != std::string::npos)
            std::abort();
    }
    return 0;
}
