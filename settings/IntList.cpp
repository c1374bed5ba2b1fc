/*
 * Converts between integers and comma-separated text; what FormatIntList writes, ParseIntList
 * reads back unchanged into a span of the same length.
 */
#include "settings/IntList.h"

#include <cctype>
#include <charconv>

namespace kv::settings {

std::size_t ParseIntList(std::string_view strText, std::span<int> values)
{
    std::size_t nPos = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) {
            // The comma must follow the number directly: "10 ,20" stops after one value, while
            // "10, 20" gives two.
            if (nPos >= strText.size() || strText[nPos] != ',')
                return i;
            ++nPos;
        }
        while (nPos < strText.size() && std::isspace(static_cast<unsigned char>(strText[nPos])))
            ++nPos;
        // from_chars takes a leading '-' but not a '+'.
        bool bPlus = false;
        if (nPos < strText.size() && strText[nPos] == '+') {
            bPlus = true;
            ++nPos;
        }
        // Once the plus is skipped, from_chars would accept the minus, so "+-5" has to be refused
        // here.
        if (bPlus && nPos < strText.size() && strText[nPos] == '-')
            return i;
        int nValue = 0;
        const char* pBegin = strText.data() + nPos;
        const auto [pEnd, ec] = std::from_chars(pBegin, strText.data() + strText.size(), nValue);
        if (ec != std::errc())
            return i;
        values[i] = nValue;
        nPos += static_cast<std::size_t>(pEnd - pBegin);
    }
    // Text after the last wanted number is ignored.
    return values.size();
}

std::string FormatIntList(std::span<const int> values)
{
    std::string strText;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            strText += ',';
        strText += std::to_string(values[i]);
    }
    return strText;
}

}  // namespace kv::settings
