// A download that does not come to the size its listing gave fails the document the way any
// failed download does: "Unable to get files.", and no staged copy left in the save folder.
#include "import/PageSource.h"
#include "mailbox/FtpClient.h"
#include "platform/MessageBox.h"
#include "support/scanner/HostileFtpServer.h"
#include "tests/import/ShowingImport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>

namespace kv::test {
namespace {

// A one-page TIFF, 8 x 1 pixels, bilevel and uncompressed.
std::string TinyTiff()
{
    // The lengths are given because the literals contain NUL bytes, at which a plain string
    // constructor would stop. The eight bytes are the TIFF header: "II" for low byte first, the
    // number 42 ('*'), and 8 as the offset of the directory.
    std::string strFile = std::string("II*\0", 4) + std::string("\x08\0\0\0", 4);
    // Low byte first, as the "II" mark promises; put32 relies on it and writes the low half first.
    const auto put16 = [&](unsigned n) {
        strFile += static_cast<char>(n & 0xFF);
        strFile += static_cast<char>(n >> 8);
    };
    const auto put32 = [&](std::uint32_t n) {
        put16(n & 0xFFFF);
        put16(n >> 16);
    };
    // Tag 273 holds the offset of the pixel data: 8 header bytes, 2 for the entry count, 8 entries
    // of 12 bytes and 4 for the next-directory offset make 110. An entry added or removed changes
    // that sum.
    const struct {
        unsigned nTag, nType;
        std::uint32_t nValue;
    } entries[] = {{256, 3, 8}, {257, 3, 1}, {258, 3, 1}, {259, 3, 1}, {262, 3, 0}, {273, 4, 8 + 2 + 8 * 12 + 4},
                   {278, 3, 1}, {279, 4, 1}};
    put16(static_cast<unsigned>(std::size(entries)));
    for (const auto& e : entries) {
        put16(e.nTag);
        put16(e.nType);
        put32(1);
        // Low byte first, a 16-bit value lands in the first two bytes of this four-byte field,
        // where TIFF wants it, so one call serves both field types.
        put32(e.nValue);
    }
    put32(0);  // no further page
    // The single pixel byte at offset 110, which makes the file 111 bytes long.
    strFile += '\xF0';
    return strFile;
}

class StagedDownload : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string strTemplate = (std::filesystem::temp_directory_path() / "kv-staged-XXXXXX").string();
        // mkdtemp replaces the X's in place, so it needs the string's own writable buffer.
        ASSERT_NE(::mkdtemp(strTemplate.data()), nullptr);
        m_folder = strTemplate;
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    std::filesystem::path m_folder;
    CMessageBoxRecorder m_messages;
};

TEST_F(StagedDownload, OnlyADownloadOfTheListedSizeIsStaged)
{
    const std::string strTiff = TinyTiff();
    struct Case {
        const char* pszName;
        std::size_t nListed;
        std::string strSent;
        bool bStaged;
    };
    // With the 111-byte TIFF, the second case lists 211 bytes and gets 111, and the third lists
    // 111 and gets 5111.
    const std::vector<Case> cases = {
        {"exact", strTiff.size(), strTiff, true},
        {"short, then 226", strTiff.size() + 100, strTiff, false},
        {"long, then 226", strTiff.size(), strTiff + std::string(5000, 'x'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // The recorder belongs to the fixture and outlives each case, so boxes of an earlier case
        // must not count here.
        m_messages.Clear();
        CHostileFtpServer server(
            {{"--mlsd"},
             "type=file;size=" + std::to_string(c.nListed) + ";modify=20240601073000; page.tif\r\n",
             c.strSent});
        CFtpClient client;
        client.SetServer("127.0.0.1");
        client.SetPort(server.Port());
        client.SetUserName("001");
        client.SetPassword("1234");
        client.SetTimeout(2000);
        client.SetCurrentFileName("page.tif");
        CPageSource source;
        EXPECT_EQ(OpenShown(source, client, m_folder.string()), c.bStaged ? TRUE : FALSE);
        EXPECT_EQ(std::filesystem::is_empty(m_folder), !c.bStaged);
        if (c.bStaged) {
            EXPECT_EQ(source.PageCount(), 1);
            EXPECT_TRUE(m_messages.Calls().empty());
        } else {
            ASSERT_EQ(m_messages.Calls().size(), 1u);
            EXPECT_EQ(m_messages.Calls()[0].strText, "Unable to get files.");
        }
        // Closing must remove the staged copy of the good case too; the next case expects to find
        // the folder empty.
        source.Close();
        EXPECT_TRUE(std::filesystem::is_empty(m_folder));
    }
}

}  // namespace
}  // namespace kv::test
