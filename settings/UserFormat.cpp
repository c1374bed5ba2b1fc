#include "settings/UserFormat.h"

#include <cstdio>
#include <cstring>

namespace kv::settings {
namespace {

bool IsDigit(char ch)
{
    return ch >= '0' && ch <= '9';
}

// Skips up to two digits; false when more follow.
bool SkipShortNumber(std::string_view strFormat, std::size_t& nPos)
{
    std::size_t nDigits = 0;
    while (nPos < strFormat.size() && IsDigit(strFormat[nPos])) {
        ++nPos;
        ++nDigits;
    }
    return nDigits <= 2;
}

}  // namespace

bool IsSafeUserFormat(std::string_view strFormat)
{
    int nConversions = 0;
    for (std::size_t nPos = 0; nPos < strFormat.size(); ++nPos) {
        // Unsigned, so that bytes from 0x80 up are not taken for negative control characters and
        // pass.
        const auto ch = static_cast<unsigned char>(strFormat[nPos]);
        if (ch < 0x20 || ch == 0x7F)
            return false;
        if (ch != '%')
            continue;
        ++nPos;
        if (nPos < strFormat.size() && strFormat[nPos] == '%')
            continue;
        // For "%03d" this loop takes the 0 as a flag, SkipShortNumber takes the 3, and d is left
        // as the conversion. strchr also finds the terminator of its list, hence the separate test
        // for NUL here and below.
        while (nPos < strFormat.size() && std::strchr("-+ 0#", strFormat[nPos]) != nullptr && strFormat[nPos] != '\0')
            ++nPos;
        if (!SkipShortNumber(strFormat, nPos))
            return false;
        if (nPos < strFormat.size() && strFormat[nPos] == '.') {
            ++nPos;
            if (!SkipShortNumber(strFormat, nPos))
                return false;
        }
        // A format ending inside a conversion is refused, and so are "*" and length modifiers such
        // as "l", because the argument passed is one plain int.
        if (nPos >= strFormat.size() || std::strchr("diuoxX", strFormat[nPos]) == nullptr || strFormat[nPos] == '\0')
            return false;
        if (++nConversions > 1)
            return false;
    }
    return true;
}

std::string FormatUserName(std::string_view strFormat, int nBoxNo)
{
    // The copy supplies the terminator snprintf needs, which a string_view does not promise. A
    // format without a conversion passes the check and gives the same name for every mailbox.
    const std::string strChecked(IsSafeUserFormat(strFormat) ? strFormat : std::string_view(kDefaultUserFormat));
    // Each conversion yields at most 99 characters plus a sign; the rest is copied.
    char szName[512];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // snprintf stops at the buffer's end, so a longer name is cut to 511 characters.
    const int nLength = std::snprintf(szName, sizeof szName, strChecked.c_str(), nBoxNo);
#pragma GCC diagnostic pop
    if (nLength < 0)
        return {};
    return szName;
}

}  // namespace kv::settings
