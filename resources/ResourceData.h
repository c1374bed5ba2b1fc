// The compiled resource script: tables generated at build time by kv_rc (resources/rc/).
#pragma once

#include <span>

namespace kv::res {

// The language sections of the script.
enum class ResLanguage : unsigned char { English, Japanese };

struct StringResource {
    ResLanguage lang;
    unsigned int nId;
    const char* pszText;   // UTF-8, terminated
    unsigned int nLength;  // bytes, without the terminator
};

// Every string of the table, ordered by language, then identifier.
std::span<const StringResource> StringResources();

}  // namespace kv::res
