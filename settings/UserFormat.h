// The user-name format: a printf format that turns the mailbox number into the FTP user
// name ("%03d": mailbox 7 gives the user 007). It comes from the machine-wide settings, so it
// is checked before it ever reaches printf.
#pragma once

#include <string>
#include <string_view>

namespace kv::settings {

inline constexpr const char* kDefaultUserFormat = "%03d";

// True when the format holds at most one integer conversion (flags, a width and a precision
// of up to two digits each, and one of d i u o x X), "%%" for a percent sign, and otherwise
// printable characters only: nothing that could read a missing argument, write memory,
// produce a line break or a huge text.
bool IsSafeUserFormat(std::string_view strFormat);

// The user name for the mailbox number; an unsafe format is replaced by the default.
std::string FormatUserName(std::string_view strFormat, int nBoxNo);

}  // namespace kv::settings
