// Directory listings of FTP servers: machine listings (MLSD facts), Unix "ls -l" lines and
// DOS/IIS lines, parsed into entries. Every line is outside input: a field that does not parse
// is left unknown, a line without a usable name gives no entry.
#pragma once

#include "platform/LocalTime.h"
#include "platform/WinTypes.h"

#include <optional>
#include <string>
#include <string_view>

namespace kv::inet {

struct CFtpFileEntry {
    std::string m_strName;
    bool m_bDirectory = false;
    std::optional<ULONGLONG> m_nSize;
    // Calendar fields as the server gave them, no time-zone conversion; wDayOfWeek and
    // wMilliseconds stay 0.
    std::optional<SYSTEMTIME> m_time;
};

// The date that Unix listings without a year are read against (the newest date they can mean,
// normally today plus a day of slack).
struct CListingDate {
    int m_nYear;
    int m_nMonth;
    int m_nDay;
};
CListingDate ListingDateNow();

// One MLSD line ("fact=value;... name"); cdir and pdir entries give none, and so does a line
// whose facts are not all "fact=value;" pairs or that has no type fact.
std::optional<CFtpFileEntry> ParseMlsdLine(std::string_view line);
// One LIST line in either the Unix or the DOS/IIS form, recognised by its shape.
std::optional<CFtpFileEntry> ParseListLine(std::string_view line, const CListingDate& today);
std::optional<CFtpFileEntry> ParseUnixListLine(std::string_view line, const CListingDate& today);
std::optional<CFtpFileEntry> ParseDosListLine(std::string_view line);

// Shell-style match of "*" and "?" (case-sensitive, as the server's file system is).
bool MatchFileMask(std::string_view mask, std::string_view name);

}  // namespace kv::inet
