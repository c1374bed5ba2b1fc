// Device names and korvel.conf lines as the backend reads them: one row per case.
#include "sane/DeviceAddress.h"
#include "sane/DeviceList.h"

#include <gtest/gtest.h>

namespace {

TEST(DeviceAddressTest, NamesAreParsedOrRefused)
{
    // In a refused row only the name and bValid count; the loop moves on before it looks at the
    // other fields.
    struct Case {
        const char* pszName;
        bool bValid;
        const char* pszHost;
        int nPort;
        const char* pszCanonical;
    };
    // Port 0 in a valid row means the name gave no port, and Name() then leaves it out; a written
    // 0 is refused, as is 65536, one past the largest port. The canonical form drops the korvel:
    // prefix but keeps the brackets that m_strHost loses.
    const Case cases[] = {
        {"10.0.0.5", true, "10.0.0.5", 0, "10.0.0.5"},
        {"korvel:10.0.0.5:2121", true, "10.0.0.5", 2121, "10.0.0.5:2121"},
        {"scanner-annex.example", true, "scanner-annex.example", 0, "scanner-annex.example"},
        {"[fd00::5]", true, "fd00::5", 0, "[fd00::5]"},
        {"[::1]:65535", true, "::1", 65535, "[::1]:65535"},
        {"", false, "", 0, ""},
        {"korvel:", false, "", 0, ""},
        {"host:0", false, "", 0, ""},
        {"host:65536", false, "", 0, ""},
        {"host:21x", false, "", 0, ""},
        {"host:", false, "", 0, ""},
        {"fd00::5", false, "", 0, ""},  // IPv6 only in brackets
        {"[fd00::5", false, "", 0, ""},
        {"[fd00::5]2121", false, "", 0, ""},
        {"[not-hex]", false, "", 0, ""},
        {"-oOption", false, "", 0, ""},
        {"a b", false, "", 0, ""},
        {"a/b", false, "", 0, ""},
        {"a;b", false, "", 0, ""},
        {"h\x1b[31m", false, "", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        const auto address = ParseDeviceAddress(c.pszName);
        // A mismatch ends the whole test at that row, not just the row.
        ASSERT_EQ(address.has_value(), c.bValid);
        if (!address)
            continue;
        EXPECT_EQ(address->m_strHost, c.pszHost);
        EXPECT_EQ(address->m_nPort, c.nPort);
        EXPECT_EQ(address->Name(), c.pszCanonical);
    }
    // 254 is one more than the 253 characters a DNS name can have in text form.
    EXPECT_FALSE(ParseDeviceAddress(std::string(254, 'a')).has_value()) << "longer than a DNS name";
}

TEST(DeviceAddressTest, KorvelConfLinesNameScannersOrArePassedOver)
{
    // Three of these lines give an entry. Again repeats the address of Office, lonely is a single
    // word after the keyword, scanners is another keyword and host;x is no valid address. The last
    // word is the address and the words before it the name, so Lab bench keeps its inner space;
    // the final line needs no newline.
    const std::vector<CDeviceEntry> devices = ParseKorvelConf("# comment\n"
                                                              "\n"
                                                              "scanner Office 10.0.0.5   # trailing comment\r\n"
                                                              "scanner  Lab bench\t127.0.0.1:2121\n"
                                                              "scanner Again 10.0.0.5\n"
                                                              "scanner lonely\n"
                                                              "scanners X 10.0.0.6\n"
                                                              "scanner Bad host;x\n"
                                                              "scanner Six [fd00::5]:2122");
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices[0].m_strName, "Office");
    EXPECT_EQ(devices[0].m_address.Name(), "10.0.0.5");
    EXPECT_EQ(devices[1].m_strName, "Lab bench");
    EXPECT_EQ(devices[1].m_address.Name(), "127.0.0.1:2121");
    EXPECT_EQ(devices[2].m_address.Name(), "[fd00::5]:2122");
}

}  // namespace
