// Reading listing lines of the three forms; every line is outside input.
#include "platform/inet/FtpListing.h"

#include <gtest/gtest.h>

using kv::inet::CFtpFileEntry;
using kv::inet::CListingDate;

namespace {

// Gives single listing lines to the parsers and compares the resulting entry with a table row,
// without a scanner or a connection. ParseMlsdLine reads the fact=value form; ParseListLine reads
// both the Unix and the DOS form and also takes this fixed date, from which it works out a year
// the line leaves out. The three suites share LineCase for their rows and ExpectEntry for the
// comparison. The last test checks the file name mask on its own.
const CListingDate kToday{2003, 6, 15};

std::string TimeOf(const CFtpFileEntry& entry)
{
    // A time that is missing or could not be read becomes "-", so the tables can state it as text
    // like any other time.
    if (!entry.m_time)
        return "-";
    char sz[64];
    std::snprintf(sz, sizeof sz, "%04d-%02d-%02d %02d:%02d:%02d", entry.m_time->wYear, entry.m_time->wMonth,
                  entry.m_time->wDay, entry.m_time->wHour, entry.m_time->wMinute, entry.m_time->wSecond);
    return sz;
}

struct LineCase {
    const char* pszLine;
    const char* pszName;  // null: no entry
    bool bDirectory;
    long long nSize;  // -1: unknown
    // "-" stands for no time. In rows without an entry the columns after the name are not looked
    // at.
    const char* pszTime;
};

void ExpectEntry(const std::optional<CFtpFileEntry>& entry, const LineCase& c)
{
    // A row that expects no entry ends here, before anything is read from the empty optional.
    if (c.pszName == nullptr) {
        EXPECT_FALSE(entry.has_value()) << c.pszLine;
        return;
    }
    // ASSERT leaves this helper at once, so the lines below never dereference an empty entry.
    ASSERT_TRUE(entry.has_value()) << c.pszLine;
    EXPECT_EQ(entry->m_strName, c.pszName);
    EXPECT_EQ(entry->m_bDirectory, c.bDirectory);
    // The cast to a signed type lets a missing size be compared as -1.
    EXPECT_EQ(entry->m_nSize ? static_cast<long long>(*entry->m_nSize) : -1, c.nSize);
    EXPECT_EQ(TimeOf(*entry), c.pszTime);
}

class MlsdLineTest : public ::testing::TestWithParam<LineCase> { };
TEST_P(MlsdLineTest, Parses)
{
    ExpectEntry(kv::inet::ParseMlsdLine(GetParam().pszLine), GetParam());
}
// Facts end at the first blank, and everything after it is the name, including further blanks and
// semicolons. A bad value costs only its own field: size=1x2 leaves the size unknown and month 13
// leaves the time unknown, but the entry stands. A broken fact or a missing type rejects the whole
// line. An empty value as in perm= is accepted, an empty fact name as in =9 is not.
INSTANTIATE_TEST_SUITE_P(
    Listing, MlsdLineTest,
    ::testing::Values(
        LineCase{"type=file;size=1234;modify=20030305140307;perm=r; a.tif", "a.tif", false, 1234,
                 "2003-03-05 14:03:07"},
        LineCase{"Type=DIR;Modify=20030305140307.123; sub.tif", "sub.tif", true, -1, "2003-03-05 14:03:07"},
        LineCase{"type=file;size=12; name with  spaces;x.tif", "name with  spaces;x.tif", false, 12, "-"},
        LineCase{"type=file;size=1x2;modify=2003; bad.tif", "bad.tif", false, -1, "-"},
        LineCase{"type=file;size=99999999999999999999999;modify=20031305140307; big.tif", "big.tif", false, -1, "-"},
        LineCase{"type=cdir; .", nullptr, false, 0, ""}, LineCase{"type=pdir; ..", nullptr, false, 0, ""},
        LineCase{"type=file;size=1;", nullptr, false, 0, ""}, LineCase{"type=file; ", nullptr, false, 0, ""},
        // Not fact=value; pairs, or no type: the second half of a line split by a name's line
        // break, or no listing line at all.
        LineCase{"DELE b.tif", nullptr, false, 0, ""},
        LineCase{"size=9;modify=20030305140307; b.tif", nullptr, false, 0, ""},
        LineCase{"type=file;size=9 b.tif", nullptr, false, 0, ""},
        LineCase{"type=file;=9; b.tif", nullptr, false, 0, ""},
        LineCase{"type=file;junk; b.tif", nullptr, false, 0, ""}, LineCase{"type=file;; b.tif", nullptr, false, 0, ""},
        LineCase{"; b.tif", nullptr, false, 0, ""},
        LineCase{"unix.mode=0644;type=file;perm=; c.tif", "c.tif", false, -1, "-"}));

class UnixLineTest : public ::testing::TestWithParam<LineCase> { };
TEST_P(UnixLineTest, Parses)
{
    ExpectEntry(kv::inet::ParseListLine(GetParam().pszLine, kToday), GetParam());
}
// Without a year the latest date not after today is expected: seen from 15 June 2003, Mar 05 falls
// in 2003 and Dec 24 in 2002. A line with a year has no clock time and gets midnight. The group
// column may be absent, and a link's name ends before the arrow. An unreadable size or date leaves
// just that field unknown.
INSTANTIATE_TEST_SUITE_P(
    Listing, UnixLineTest,
    ::testing::Values(
        LineCase{"-rw-r--r--   1 owner    group        1234 Mar 05 14:03 a.tif", "a.tif", false, 1234,
                 "2003-03-05 14:03:00"},
        LineCase{"-rw-r--r--   1 owner    group        1234 Dec 24 09:30 old.tif", "old.tif", false, 1234,
                 "2002-12-24 09:30:00"},
        LineCase{"-rw-r--r--   1 owner    group         77 Jun 15  1999 y.tif", "y.tif", false, 77,
                 "1999-06-15 00:00:00"},
        LineCase{"drwxr-xr-x   2 owner    group        4096 Mar  5 14:03 sub.tif", "sub.tif", true, 4096,
                 "2003-03-05 14:03:00"},
        LineCase{"-rw-r--r-- 1 ftp 5 Mar 05 14:03 no group.tif", "no group.tif", false, 5, "2003-03-05 14:03:00"},
        LineCase{"lrwxrwxrwx 1 o g 9 Mar 05 14:03 link.tif -> target.tif", "link.tif", false, 9, "2003-03-05 14:03:00"},
        LineCase{"-rw-r--r-- 1 o g 12x Mar 05 14:03 s.tif", "s.tif", false, -1, "2003-03-05 14:03:00"},
        LineCase{"-rw-r--r-- 1 o g 12 Foo 99 99:99 d.tif", "d.tif", false, 12, "-"},
        LineCase{"total 12", nullptr, false, 0, ""}, LineCase{"-rw-r--r-- 1 o g", nullptr, false, 0, ""},
        LineCase{"garbage line", nullptr, false, 0, ""}));

class DosLineTest : public ::testing::TestWithParam<LineCase> { };
TEST_P(DosLineTest, Parses)
{
    // The same function as for Unix lines is called, so it has to recognise the form from the line
    // itself.
    ExpectEntry(kv::inet::ParseListLine(GetParam().pszLine, kToday), GetParam());
}
// The 12-hour clock turns at 12: 12:10AM is 00:10 and 12:00PM stays 12:00, while 02:03PM is 14:03.
// Two-digit years fall in either century, 03 giving 2003 and 75 giving 1975. A directory has no
// size, and a line that ends after the size has no name and so yields no entry.
INSTANTIATE_TEST_SUITE_P(
    Listing, DosLineTest,
    ::testing::Values(
        LineCase{"03-05-03  02:03PM                 1234 a.tif", "a.tif", false, 1234, "2003-03-05 14:03:00"},
        LineCase{"03-05-03  12:10AM       <DIR>          sub.tif", "sub.tif", true, -1, "2003-03-05 00:10:00"},
        LineCase{"12-31-1999  12:00PM  5 my file.tif", "my file.tif", false, 5, "1999-12-31 12:00:00"},
        LineCase{"03-05-75  14:03  7 seventy.tif", "seventy.tif", false, 7, "1975-03-05 14:03:00"},
        LineCase{"13-45-03  25:61PM  7 baddate.tif", "baddate.tif", false, 7, "-"},
        LineCase{"03-05-03  02:03PM  huge baddsize.tif", "baddsize.tif", false, -1, "2003-03-05 14:03:00"},
        LineCase{"03-05-03  02:03PM  7", nullptr, false, 0, ""}));

TEST(FileMask, MatchesLikeTheShell)
{
    EXPECT_TRUE(kv::inet::MatchFileMask("*.tif", "a.tif"));
    // A star may stand for no characters at all.
    EXPECT_TRUE(kv::inet::MatchFileMask("*.tif", ".tif"));
    // The star must be able to run past the first ".tif", because the mask has to cover the whole
    // name.
    EXPECT_TRUE(kv::inet::MatchFileMask("*.tif", "a.tif.tif"));
    EXPECT_FALSE(kv::inet::MatchFileMask("*.tif", "a.TIF"));
    EXPECT_FALSE(kv::inet::MatchFileMask("*.tif", "a.tiff"));
    // The dot is an ordinary character and has to be present.
    EXPECT_FALSE(kv::inet::MatchFileMask("*.tif", "tif"));
    EXPECT_TRUE(kv::inet::MatchFileMask("?.t*f", "a.tf"));
    EXPECT_TRUE(kv::inet::MatchFileMask("*", ""));
    // A question mark needs exactly one character, unlike the star.
    EXPECT_FALSE(kv::inet::MatchFileMask("?", ""));
}

}  // namespace
