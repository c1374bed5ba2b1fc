// The numbers of the capability ranges are kept as decimal texts in the string table.
#pragma once

#include <string_view>

// The decimal number at the start of the text (blanks before it are skipped), read the same
// way whatever the process locale; 0 when the text holds none.
double ParseRangeText(std::string_view text) noexcept;
