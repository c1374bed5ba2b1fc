// The date and size texts of the document list.
#include "mailbox/DocumentTexts.h"

#include <gtest/gtest.h>

namespace {

struct SizeCase {
    ULONGLONG nLength;
    const char* pszText;
};

// Lets every length below run and fail as a test of its own.
class SizeTextTest : public ::testing::TestWithParam<SizeCase> { };

TEST_P(SizeTextTest, FormatsLength)
{
    EXPECT_EQ(GetFileSizeText(GetParam().nLength), GetParam().pszText);
}

// Sizes start at 1.KB, even for 0 bytes, and the unit changes only at a full 1024 of the smaller
// one: 1047552 is 1023KB and 1048576 is 1.MB. 2500000 / 1048576 is 2.384 and gives 2.38MB.
INSTANTIATE_TEST_SUITE_P(DocumentTexts, SizeTextTest,
                         ::testing::Values(SizeCase{0, "1.KB"}, SizeCase{500, "1.KB"}, SizeCase{1023, "1.KB"},
                                           SizeCase{1024, "1.KB"}, SizeCase{10240, "10.KB"}, SizeCase{102400, "100KB"},
                                           SizeCase{999 * 1024, "999KB"}, SizeCase{1000 * 1024, "1000KB"},
                                           SizeCase{1047552, "1023KB"}, SizeCase{1048576, "1.MB"},
                                           SizeCase{1572864, "1.5MB"}, SizeCase{2500000, "2.38MB"},
                                           SizeCase{12939428, "12.3MB"}, SizeCase{1048575ULL * 1024, "1023MB"},
                                           SizeCase{999ULL * 1024 * 1024 + 900 * 1024, "1000MB"},
                                           SizeCase{1073741824, "1.GB"}, SizeCase{4294967295ULL, "4.GB"},
                                           SizeCase{5ULL * 1073741824, "5.GB"}));

// Three digits are kept and trailing zeros dropped, but a value below 100 keeps its bare point:
// 1.0 gives "1.". Rounding can add a digit, so 99.96 becomes "100" without a point. 1023.9 is cut,
// not rounded, and so does not read as 1024 of a unit.
TEST(SignificantDigits, KeepsThePointOnlyWhenAFractionWasWritten)
{
    EXPECT_EQ(FormatSignificant3(1.0), "1.");
    EXPECT_EQ(FormatSignificant3(1.5), "1.5");
    EXPECT_EQ(FormatSignificant3(2.3838), "2.38");
    EXPECT_EQ(FormatSignificant3(12.34), "12.3");
    EXPECT_EQ(FormatSignificant3(99.96), "100");
    EXPECT_EQ(FormatSignificant3(123.0), "123");
    EXPECT_EQ(FormatSignificant3(999.7), "1000");
    EXPECT_EQ(FormatSignificant3(1023.9), "1023");
}

// The fields are printed without a time zone shift, single digits padded to two.
TEST(TimeText, WritesCalendarFieldsAsTheyAre)
{
    SYSTEMTIME time{};
    time.wYear = 2003;
    time.wMonth = 3;
    time.wDay = 5;
    time.wHour = 14;
    time.wMinute = 3;
    time.wSecond = 7;
    EXPECT_EQ(GetFileTimeText(time), "2003/03/05 14:03:07");
    // Clears the fields of the first case before the second is filled in.
    time = SYSTEMTIME{};
    time.wYear = 1999;
    time.wMonth = 12;
    time.wDay = 31;
    time.wHour = 23;
    time.wMinute = 59;
    time.wSecond = 59;
    EXPECT_EQ(GetFileTimeText(time), "1999/12/31 23:59:59");
}

}  // namespace
