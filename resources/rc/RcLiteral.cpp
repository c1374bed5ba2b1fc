/*
 * Builds the literal byte by byte, escaping whatever cannot stand as it is.
 */
#include "resources/rc/RcLiteral.h"

#include <cstdio>

namespace kv::rc {

std::string CppLiteral(const std::string& strBytes)
{
    std::string strOut = "\"";
    for (const char c : strBytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b == '"' || b == '\\') {
            strOut += '\\';
            strOut += c;
        } else if (b >= 0x20 && b < 0x7F && b != '?') {
            strOut += c;
        } else {
            char sz[8];
            // Three digits complete an octal escape, so byte 1 before the character 2 becomes
            // \0012 and stays two characters.
            std::snprintf(sz, sizeof sz, "\\%03o", b);
            strOut += sz;
        }
    }
    return strOut + "\"";
}

}  // namespace kv::rc
