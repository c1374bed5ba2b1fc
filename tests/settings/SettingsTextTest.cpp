// The window value texts and the user-name format check.
#include "settings/IntList.h"
#include "settings/UserFormat.h"

#include <gtest/gtest.h>

#include <array>

using namespace kv::settings;

TEST(IntList, ReadsLikeScanfAndKeepsUnreadPositions)
{
    struct Case {
        const char* pszText;
        std::size_t nRead;
        std::array<int, 3> expected;
    };
    const Case cases[] = {
        {"", 0, {-1, -2, -3}},      {"5", 1, {5, -2, -3}},
        {"5,6,7", 3, {5, 6, 7}},    {" 7, 8,\t9", 3, {7, 8, 9}},
        {"7 ,8", 1, {7, -2, -3}},  // the comma must follow the number at once
        {"-4,+5,0", 3, {-4, 5, 0}}, {"1;2", 1, {1, -2, -3}},
        {"a,5", 0, {-1, -2, -3}},   {"12x,3", 1, {12, -2, -3}},
        {"1,2,3,4", 3, {1, 2, 3}},  {"99999999999,3", 0, {-1, -2, -3}},  // does not fit an int
        {"+-3", 0, {-1, -2, -3}},
    };
    for (const Case& c : cases) {
        std::array<int, 3> values{-1, -2, -3};
        EXPECT_EQ(ParseIntList(c.pszText, values), c.nRead) << c.pszText;
        EXPECT_EQ(values, c.expected) << c.pszText;
    }
}

TEST(IntList, FormatsWithCommas)
{
    const std::array<int, 3> values{150, -1, 55};
    EXPECT_EQ(FormatIntList(values), "150,-1,55");
    std::array<int, 3> back{};
    EXPECT_EQ(ParseIntList(FormatIntList(values), back), 3u);
    EXPECT_EQ(back, values);
}

TEST(UserFormat, AcceptsFormatsForOneMailboxNumber)
{
    const struct {
        const char* pszFormat;
        int nBoxNo;
        const char* pszUser;
    } cases[] = {
        {"%03d", 7, "007"},    {"%d", 7, "7"},         {"box%04u", 12, "box0012"},
        {"%x", 255, "ff"},     {"%-5d|", 3, "3    |"}, {"100%%_%d", 4, "100%_4"},
        {"fixed", 4, "fixed"}, {"%.2d", 5, "05"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(IsSafeUserFormat(c.pszFormat)) << c.pszFormat;
        EXPECT_EQ(FormatUserName(c.pszFormat, c.nBoxNo), c.pszUser) << c.pszFormat;
    }
}

TEST(UserFormat, RefusesFormatsThatPrintfCannotRunSafely)
{
    const char* const formats[] = {
        "%s",    // reads a text that is not there
        "%n",    // writes memory
        "%d%d",  // a second argument that is not there
        "%*d",   // width from a missing argument
        "%ld",   // wrong argument size
        "%f",
        "%123d",  // a huge text
        "%.100d",
        "%",  // unfinished
        "%03",
        "%d\r\nDELE x",  // line breaks would reach the FTP command
        "a\tb%d",
    };
    for (const char* pszFormat : formats) {
        EXPECT_FALSE(IsSafeUserFormat(pszFormat)) << pszFormat;
        EXPECT_EQ(FormatUserName(pszFormat, 7), "007") << pszFormat;
    }
}
