/*
 * Turns directory listing text from FTP servers into file entries and matches names against
 * wildcard masks. ParseListLine picks the DOS or the Unix parser by the first character, while
 * MLSD lines have a parser of their own. All three cut the name out of the original line, so
 * blanks inside it survive, and build their times through MakeTime, which holds the range checks.
 * An empty optional in an entry means an unknown field; an empty return means that the line gives
 * no entry. Unix dates without a year are read against a CListingDate, such as the one from
 * ListingDateNow.
 */
#include "platform/inet/FtpListing.h"

#include <array>
#include <cctype>
#include <chrono>
#include <ctime>
#include <vector>

namespace kv::inet {

namespace {

// A view into the caller's line, so it must not outlive that line's text.
struct CToken {
    std::string_view m_text;
    // Where the token starts in the line. The list parsers cut the name from this offset to the
    // end of the line, which keeps "My File.txt" whole although it splits into two tokens.
    std::size_t m_nOffset;
};

// A run of blanks counts as one separator. Splitting stops at nMaxTokens, so the last token is one
// word, not the rest of the line.
std::vector<CToken> SplitBlanks(std::string_view line, std::size_t nMaxTokens)
{
    std::vector<CToken> tokens;
    std::size_t i = 0;
    while (i < line.size() && tokens.size() < nMaxTokens) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        if (i == line.size())
            break;
        const std::size_t nStart = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        tokens.push_back({line.substr(nStart, i - nStart), nStart});
    }
    return tokens;
}

std::optional<ULONGLONG> ParseDecimal(std::string_view text)
{
    // The largest 64-bit value, 18446744073709551615, has 20 digits.
    if (text.empty() || text.size() > 20)
        return std::nullopt;
    ULONGLONG nValue = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const ULONGLONG nDigit = static_cast<ULONGLONG>(c - '0');
        // Tests before multiplying, so nValue never wraps. After 1844674407370955161 a digit 5
        // still fits, but for a digit 6 the limit drops to 1844674407370955160 and the number is
        // refused.
        if (nValue > (~0ULL - nDigit) / 10)
            return std::nullopt;
        nValue = nValue * 10 + nDigit;
    }
    return nValue;
}

std::optional<int> ParseFixedDigits(std::string_view text)
{
    // With at most four digits the value stays within 9999, so the cast to int below loses
    // nothing.
    if (text.empty() || text.size() > 4)
        return std::nullopt;
    const auto nValue = ParseDecimal(text);
    if (!nValue)
        return std::nullopt;
    return static_cast<int>(*nValue);
}

std::optional<SYSTEMTIME> MakeTime(int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond)
{
    // The years are the range that SYSTEMTIME allows. Callers pass hour, minute, month and day
    // without checking their ranges in full, so this test must stay ahead of the casts to WORD.
    if (nYear < 1601 || nYear > 30827 || nMonth < 1 || nMonth > 12 || nDay < 1 || nDay > 31 || nHour < 0 ||
        nHour > 23 || nMinute < 0 || nMinute > 59 || nSecond < 0 || nSecond > 60)
        return std::nullopt;
    SYSTEMTIME time{};
    time.wYear = static_cast<WORD>(nYear);
    time.wMonth = static_cast<WORD>(nMonth);
    time.wDay = static_cast<WORD>(nDay);
    time.wHour = static_cast<WORD>(nHour);
    time.wMinute = static_cast<WORD>(nMinute);
    // A leap second, 60, is let through above but has no place in SYSTEMTIME, so it becomes 59.
    time.wSecond = static_cast<WORD>(nSecond == 60 ? 59 : nSecond);
    return time;
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool IsUsableName(std::string_view name)
{
    // "." and ".." stand for the directory itself and its parent, not for entries in it. A NUL
    // inside the name would cut it short wherever it is used as a C string.
    return !name.empty() && name != "." && name != ".." && name.find('\0') == std::string_view::npos;
}

// "20030305140307" or "20030305140307.123" (RFC 3659 time-val).
std::optional<SYSTEMTIME> ParseMlsdTime(std::string_view text)
{
    if (text.size() < 14)
        return std::nullopt;
    // Whatever follows the point is dropped without being checked.
    if (text.size() > 14 && text[14] != '.')
        return std::nullopt;
    const auto field = [&](std::size_t nOffset, std::size_t nLength) {
        return ParseFixedDigits(text.substr(nOffset, nLength));
    };
    const auto y = field(0, 4), mo = field(4, 2), d = field(6, 2), h = field(8, 2), mi = field(10, 2), s = field(12, 2);
    if (!y || !mo || !d || !h || !mi || !s)
        return std::nullopt;
    return MakeTime(*y, *mo, *d, *h, *mi, *s);
}

// Month abbreviations of Unix listings.
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Answers 1 to 12, or 0 when the text is no month; ParseUnixListLine uses the 0 to skip columns
// while it looks for the date.
int MonthNumber(std::string_view text)
{
    for (std::size_t i = 0; i < kMonths.size(); ++i)
        if (EqualsNoCase(text, kMonths[i]))
            return static_cast<int>(i) + 1;
    return 0;
}

// "HH:MM" with an optional "AM"/"PM" suffix (DOS lines); answers hour and minute.
std::optional<std::pair<int, int>> ParseClock(std::string_view text, bool bAllowMeridiem)
{
    int nMeridiem = 0;  // 0 none, 1 AM, 2 PM
    if (bAllowMeridiem && text.size() > 2) {
        const std::string_view suffix = text.substr(text.size() - 2);
        if (EqualsNoCase(suffix, "AM"))
            nMeridiem = 1;
        else if (EqualsNoCase(suffix, "PM"))
            nMeridiem = 2;
        // The suffix has to go before the colon test, which wants exactly two characters after the
        // colon.
        if (nMeridiem != 0)
            text.remove_suffix(2);
    }
    const std::size_t nColon = text.find(':');
    // One or two hour digits and exactly two minute digits. The range of the minutes, and of an
    // hour without AM or PM, is left to MakeTime.
    if (nColon == std::string_view::npos || nColon == 0 || nColon > 2 || text.size() - nColon - 1 != 2)
        return std::nullopt;
    const auto h = ParseFixedDigits(text.substr(0, nColon));
    const auto m = ParseFixedDigits(text.substr(nColon + 1));
    if (!h || !m)
        return std::nullopt;
    int nHour = *h;
    if (nMeridiem != 0) {
        if (nHour < 1 || nHour > 12)
            return std::nullopt;
        // The remainder turns 12 into 0 first: 12:05AM gives hour 0, 12:05PM gives 12 and 1:30PM
        // gives 13.
        nHour = (nHour % 12) + (nMeridiem == 2 ? 12 : 0);
    }
    return std::make_pair(nHour, *m);
}

// Month, day and "HH:MM" or year of a Unix line.
std::optional<SYSTEMTIME> ParseUnixDate(std::string_view month, std::string_view day, std::string_view timeOrYear,
                                        const CListingDate& today)
{
    const int nMonth = MonthNumber(month);
    const auto nDay = day.size() <= 2 ? ParseFixedDigits(day) : std::nullopt;
    if (nMonth == 0 || !nDay)
        return std::nullopt;
    if (const auto clock = ParseClock(timeOrYear, false)) {
        // Recent files show no year: the latest year that does not put the date after today.
        int nYear = today.m_nYear;
        // With today at 10 March 2024, "Mar 10" is read as 2024, while "Mar 11" and "Dec 31" fall
        // in 2023.
        if (nMonth > today.m_nMonth || (nMonth == today.m_nMonth && *nDay > today.m_nDay))
            --nYear;
        return MakeTime(nYear, nMonth, *nDay, clock->first, clock->second, 0);
    }
    // A year in place of the clock leaves the time of day unknown, so it is given as midnight.
    if (timeOrYear.size() == 4)
        if (const auto nYear = ParseFixedDigits(timeOrYear))
            return MakeTime(*nYear, nMonth, *nDay, 0, 0, 0);
    return std::nullopt;
}

bool LooksLikeUnixMode(std::string_view text)
{
    static constexpr std::string_view kTypes = "-dlbcpsD";
    // Only the type letter and the length are checked. A longer text passes too, as some servers
    // add a mark such as "+" after the ten mode characters.
    return text.size() >= 10 && kTypes.find(text[0]) != std::string_view::npos;
}

// "MM-DD-YY" or "MM-DD-YYYY".
std::optional<std::array<int, 3>> ParseDosDate(std::string_view text)
{
    if (text.size() != 8 && text.size() != 10)
        return std::nullopt;
    if (text[2] != '-' || text[5] != '-')
        return std::nullopt;
    const auto m = ParseFixedDigits(text.substr(0, 2));
    const auto d = ParseFixedDigits(text.substr(3, 2));
    const auto y = ParseFixedDigits(text.substr(6));
    if (!m || !d || !y)
        return std::nullopt;
    int nYear = *y;
    // Two-digit years turn at 70: 69 gives 2069 and 70 gives 1970. The length decides, so a
    // four-digit year is taken as written.
    if (text.size() == 8)
        nYear += nYear < 70 ? 2000 : 1900;
    return std::array<int, 3>{nYear, *m, *d};
}

}  // namespace

CListingDate ListingDateNow()
{
    // The date is taken in UTC. The extra day keeps a file from a server whose local date is
    // already ahead of UTC from being put a year back.
    const std::time_t now = std::time(nullptr) + 24 * 60 * 60;
    std::tm fields{};
    ::gmtime_r(&now, &fields);
    return {fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday};
}

std::optional<CFtpFileEntry> ParseMlsdLine(std::string_view line)
{
    const std::size_t nSpace = line.find(' ');
    if (nSpace == std::string_view::npos)
        return std::nullopt;
    CFtpFileEntry entry;
    // Only the first blank separates facts from name; further blanks belong to the name, even
    // leading ones.
    const std::string_view name = line.substr(nSpace + 1);
    if (!IsUsableName(name))
        return std::nullopt;
    entry.m_strName = std::string(name);

    // Facts are "name=value;" pairs up to the blank. A line of any other shape is not a listing
    // line (a name holding a line break splits its line, and the second half must not pass for
    // an entry), and a line without a type says nothing about what it names.
    std::string_view facts = line.substr(0, nSpace);
    // The closing ';' also keeps the loop below finite. Without it find would answer npos, npos +
    // 1 wraps to 0, and a last fact like "size=5" would be taken again and again.
    if (facts.empty() || facts.back() != ';')
        return std::nullopt;
    bool bTyped = false;
    while (!facts.empty()) {
        const std::size_t nEnd = facts.find(';');
        const std::string_view fact = facts.substr(0, nEnd);
        facts = facts.substr(nEnd + 1);
        const std::size_t nEquals = fact.find('=');
        if (nEquals == std::string_view::npos || nEquals == 0)
            return std::nullopt;
        const std::string_view key = fact.substr(0, nEquals);
        const std::string_view value = fact.substr(nEquals + 1);
        if (EqualsNoCase(key, "type")) {
            bTyped = true;
            if (EqualsNoCase(value, "cdir") || EqualsNoCase(value, "pdir"))
                return std::nullopt;
            // Any other type, such as a file or a link, counts as not a directory. If a fact is
            // repeated, the last one wins.
            entry.m_bDirectory = EqualsNoCase(value, "dir");
        } else if (EqualsNoCase(key, "size")) {
            entry.m_nSize = ParseDecimal(value);
        } else if (EqualsNoCase(key, "modify")) {
            entry.m_time = ParseMlsdTime(value);
        }
    }
    if (!bTyped)
        return std::nullopt;
    return entry;
}

std::optional<CFtpFileEntry> ParseUnixListLine(std::string_view line, const CListingDate& today)
{
    // Twelve tokens are enough to find the date in; the name is cut from the line by offset, so
    // its later words need no tokens.
    const std::vector<CToken> tokens = SplitBlanks(line, 12);
    // This also drops lines that are no entries, such as the "total 12" heading of ls.
    if (tokens.size() < 4 || !LooksLikeUnixMode(tokens[0].m_text))
        return std::nullopt;

    CFtpFileEntry entry;
    entry.m_bDirectory = tokens[0].m_text[0] == 'd' || tokens[0].m_text[0] == 'D';
    std::size_t nNameOffset = std::string_view::npos;
    // The date is three tokens: month, day, time or year; the size stands right before it.
    for (std::size_t i = 2; i + 3 < tokens.size(); ++i) {
        // The date is searched for rather than taken from a fixed column, because some servers
        // leave out the group. In "-rw-r--r-- 1 own grp 512 Mar 5 14:03 a b.txt" it is found at
        // token 5, the size is token 4 and the name starts at token 8. An owner called "May" is
        // passed over unless a valid day and time follow it.
        if (MonthNumber(tokens[i].m_text) == 0)
            continue;
        const auto time = ParseUnixDate(tokens[i].m_text, tokens[i + 1].m_text, tokens[i + 2].m_text, today);
        if (!time)
            continue;
        entry.m_time = time;
        entry.m_nSize = ParseDecimal(tokens[i - 1].m_text);
        nNameOffset = tokens[i + 3].m_nOffset;
        break;
    }
    if (nNameOffset == std::string_view::npos) {
        // No readable date: fall back on the usual columns (mode links owner group size date*3 name).
        if (tokens.size() < 9)
            return std::nullopt;
        // The time stays unknown here, as with month names in another language, but name and size
        // can still be used.
        entry.m_nSize = ParseDecimal(tokens[4].m_text);
        nNameOffset = tokens[8].m_nOffset;
    }
    std::string_view name = line.substr(nNameOffset);
    // A link is listed as "name -> target" and only the part before the arrow is its name. Other
    // types keep the arrow, since it may be part of a real name.
    if (tokens[0].m_text[0] == 'l')
        if (const std::size_t nArrow = name.find(" -> "); nArrow != std::string_view::npos)
            name = name.substr(0, nArrow);
    if (!IsUsableName(name))
        return std::nullopt;
    entry.m_strName = std::string(name);
    return entry;
}

std::optional<CFtpFileEntry> ParseDosListLine(std::string_view line)
{
    // Date, clock, size or <DIR>, then the first word of the name, as in "03-05-24 02:15PM <DIR>
    // My Files".
    const std::vector<CToken> tokens = SplitBlanks(line, 4);
    if (tokens.size() < 4)
        return std::nullopt;
    CFtpFileEntry entry;
    const std::string_view name = line.substr(tokens[3].m_nOffset);
    if (!IsUsableName(name))
        return std::nullopt;
    entry.m_strName = std::string(name);
    if (EqualsNoCase(tokens[2].m_text, "<DIR>"))
        entry.m_bDirectory = true;
    else
        entry.m_nSize = ParseDecimal(tokens[2].m_text);
    const auto date = ParseDosDate(tokens[0].m_text);
    const auto clock = ParseClock(tokens[1].m_text, true);
    // An unreadable date or clock leaves only the time unknown; the entry is still given.
    if (date && clock)
        entry.m_time = MakeTime((*date)[0], (*date)[1], (*date)[2], clock->first, clock->second, 0);
    return entry;
}

std::optional<CFtpFileEntry> ParseListLine(std::string_view line, const CListingDate& today)
{
    if (line.empty())
        return std::nullopt;
    // A DOS line starts with the digits of its date, whereas no Unix type letter is a digit, so
    // one character is enough to choose.
    if (line[0] >= '0' && line[0] <= '9')
        return ParseDosListLine(line);
    return ParseUnixListLine(line, today);
}

// Works without recursion by remembering only the last "*". An earlier one never needs a second
// try, because the later one can take up whatever the earlier would have. The whole name must
// match, so an empty mask fits only an empty name.
bool MatchFileMask(std::string_view mask, std::string_view name)
{
    std::size_t m = 0, n = 0;
    std::size_t nStar = std::string_view::npos, nResume = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == '*') {
            nStar = m++;
            nResume = n;
        } else if (m < mask.size() && (mask[m] == '?' || mask[m] == name[n])) {
            ++m;
            ++n;
        } else if (nStar != std::string_view::npos) {
            // Lets the last "*" swallow one more character and tries again behind it. For "*ab"
            // and "aab" the first try fails at the second "a"; the star then takes the first "a"
            // and "ab" matches.
            m = nStar + 1;
            n = ++nResume;
        } else {
            return false;
        }
    }
    // Stars left at the end of the mask may match nothing.
    while (m < mask.size() && mask[m] == '*')
        ++m;
    return m == mask.size();
}

}  // namespace kv::inet
