// Window values stored as texts of comma-separated integers ("%d,%d", "%d,%d,%d").
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace kv::settings {

// Reads the integers in order as scanf reads "%d,%d,...": blanks may lead each number, the
// commas must follow at once. Positions from the first one that does not read (or does not
// fit an int) keep their values. Answers how many were read.
std::size_t ParseIntList(std::string_view strText, std::span<int> values);

// "%d,%d,..." of the values.
std::string FormatIntList(std::span<const int> values);

}  // namespace kv::settings
