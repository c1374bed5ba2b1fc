/*
 * Turns a decimal text into a double without raising errors.
 */
#include "caps/CapRangeText.h"

#include <charconv>

double ParseRangeText(std::string_view text) noexcept
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    // std::from_chars rejects a leading plus but accepts a minus.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    double dValue = 0;
    const auto [pEnd, error] = std::from_chars(text.data(), text.data() + text.size(), dValue);
    (void)pEnd;
    // Text after the number is ignored; an out-of-range number gives 0.
    return error == std::errc() ? dValue : 0.0;
}
