// The staged copy belongs to the download alone: another local user who swaps its name for a
// link after it was created gets nothing read from or written to the link's target.
#include "import/PageSource.h"
#include "import/StagedFile.h"
#include "mailbox/MailboxClient.h"
#include "platform/MessageBox.h"
#include "tests/import/ShowingImport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

using kv::test::OpenShown;

namespace {

namespace fs = std::filesystem;

// Serves one document from memory in reads of at most 32768 bytes.
class CMemoryClient : public CMailboxClient {
public:
    explicit CMemoryClient(std::string strData) : m_strData(std::move(strData)) { }
    BOOL Connect(CNotifyWindow*, UINT) override { return TRUE; }
    BOOL Disconnect() override { return TRUE; }
    BOOL FindFirst() override { return FALSE; }
    BOOL FindStep() override { return FALSE; }
    BOOL FindEnd() override { return TRUE; }
    BOOL IsDirectory() override { return FALSE; }
    std::string GetFileName() override { return {}; }
    std::string GetFileTimeText() override { return {}; }
    std::string GetFileSizeText() override { return {}; }
    BOOL Remove(const std::string&) override { return TRUE; }
    BOOL OpenFile() override
    {
        m_nAt = 0;
        return TRUE;
    }
    BOOL Read(LPVOID pBuffer, DWORD nCount, LPDWORD pnRead) override
    {
        const size_t n = std::min<size_t>(nCount, m_strData.size() - m_nAt);
        std::memcpy(pBuffer, m_strData.data() + m_nAt, n);
        m_nAt += n;
        *pnRead = static_cast<DWORD>(n);
        return TRUE;
    }
    BOOL CloseFile() override { return TRUE; }
    DWORD GetFileLength() override { return static_cast<DWORD>(m_strData.size()); }

private:
    std::string m_strData;
    size_t m_nAt = 0;
};

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class StagedFileTest : public ::testing::Test {
protected:
    StagedFileTest()
    {
        std::string strTemplate = (fs::temp_directory_path() / "kv-staged.XXXXXX").string();
        m_root = ::mkdtemp(strTemplate.data());
        fs::create_directories(Save());
        std::ofstream(Victim(), std::ios::binary) << kVictimText;
        // A 300 x 300 grey page, uncompressed: three reads of the download.
        const fs::path doc = m_root / "doc.tif";
        const std::string strCommand = "convert -size 300x300 gradient:white-black -colorspace Gray -depth 8 "
                                       "-compress none " +
            doc.string() + " >/dev/null 2>&1";
        EXPECT_EQ(std::system(strCommand.c_str()), 0);
        m_strDocument = ReadAll(doc);
    }
    ~StagedFileTest() override
    {
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }
    fs::path Save() const { return m_root / "save"; }
    fs::path Victim() const { return m_root / "victim-private.txt"; }
    // Moves the staged copy aside and puts a link to the victim's file at its name, as
    // another user who can write the save folder would.
    void SwapForLink(const std::string& strName)
    {
        fs::rename(Save() / strName, m_root / "moved-aside");
        fs::create_symlink(Victim(), Save() / strName);
    }
    // Every row of the current page, with the rows delivered at the end.
    int DeliverAllRows(CPageSource& source)
    {
        std::vector<uint8_t> block(static_cast<size_t>(source.RowBytes()) * 16);
        for (;;) {
            DWORD nLength = static_cast<DWORD>(block.size());
            if (!source.CopyRows(block.data(), nLength))
                break;
            if (nLength == 0)
                return -1;
        }
        return source.RowsDelivered();
    }

    static constexpr const char* kVictimText = "the victim's private notes\n";
    fs::path m_root;
    std::string m_strDocument;
    CMessageBoxRecorder m_boxes;
};

TEST_F(StagedFileTest, ALinkSwappedInDuringTheDownloadIsNeitherWrittenNorRead)
{
    CMemoryClient client(m_strDocument);
    client.SetCurrentFileName("page.tif");
    CPageSource source;
    bool bSwapped = false;
    source.SetProgress([&](int, int nPhase, int, int) {
        if (nPhase == 0 && !bSwapped) {
            SwapForLink("page.tif");
            bSwapped = true;
        }
        return 0;
    });
    ASSERT_TRUE(OpenShown(source, client, Save().string()));
    ASSERT_TRUE(bSwapped);
    EXPECT_EQ(source.PageCount(), 1);
    EXPECT_EQ(source.Width(), 300);
    EXPECT_EQ(DeliverAllRows(source), 300);
    source.Close();

    EXPECT_EQ(ReadAll(Victim()), kVictimText);
    // The whole download went to the file that was created, wherever it was moved to.
    EXPECT_EQ(ReadAll(m_root / "moved-aside"), m_strDocument);
    // The link is not ours to remove: it stays, pointing where it pointed.
    EXPECT_TRUE(fs::is_symlink(Save() / "page.tif"));
    EXPECT_TRUE(m_boxes.Calls().empty());
}

TEST_F(StagedFileTest, ALinkSwappedInAfterStagingIsNeverReadForThePages)
{
    CMemoryClient client(m_strDocument);
    client.SetCurrentFileName("page.tif");
    CPageSource source;
    ASSERT_TRUE(OpenShown(source, client, Save().string()));
    SwapForLink("page.tif");
    // The victim's text is no TIFF: reading it by name would end the page.
    EXPECT_EQ(DeliverAllRows(source), 300);
    source.Close();
    EXPECT_EQ(ReadAll(Victim()), kVictimText);
    EXPECT_TRUE(fs::is_symlink(Save() / "page.tif"));
}

// The file object itself: opening, closing and reopening it after the swap, as the image
// library does around its reads, all stay on the descriptor it was created with.
TEST_F(StagedFileTest, OpeningTheStagedFileAgainNeverFollowsItsName)
{
    auto pFile = CStagedFile::CreateUnique(Save().string(), "page.tif");
    ASSERT_NE(pFile, nullptr);
    SwapForLink("page.tif");
    pFile->Open(kv::imaging::OpenMode::ReadWrite);
    const std::string strData = "downloaded bytes";
    pFile->Write(strData.data(), strData.size());
    pFile->Close();
    pFile->OpenExisting(kv::imaging::OpenMode::Read);
    std::string strBack(strData.size(), '\0');
    EXPECT_EQ(pFile->Read(strBack.data(), strBack.size()), strData.size());
    EXPECT_EQ(strBack, strData);
    EXPECT_EQ(pFile->Size(), static_cast<int64_t>(strData.size()));
    pFile->Remove();
    pFile.reset();
    EXPECT_EQ(ReadAll(Victim()), kVictimText);
    EXPECT_EQ(ReadAll(m_root / "moved-aside"), strData);
    EXPECT_TRUE(fs::is_symlink(Save() / "page.tif"));
    // A link planted before creation is refused, not followed; the copy goes beside it.
    fs::remove(Save() / "page.tif");
    fs::create_symlink(Victim(), Save() / "page.tif");
    auto pBeside = CStagedFile::CreateUnique(Save().string(), "page.tif");
    ASSERT_NE(pBeside, nullptr);
    EXPECT_EQ(pBeside->FileName(), "page (1).tif");
    EXPECT_EQ(ReadAll(Victim()), kVictimText);
}

TEST_F(StagedFileTest, TheStagedNameIsRemovedWhileItIsStillOurs)
{
    CMemoryClient client(m_strDocument);
    client.SetCurrentFileName("page.tif");
    CPageSource source;
    ASSERT_TRUE(OpenShown(source, client, Save().string()));
    const fs::file_status status = fs::symlink_status(Save() / "page.tif");
    EXPECT_EQ(status.type(), fs::file_type::regular);
    EXPECT_EQ(status.permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    source.Close();
    EXPECT_TRUE(fs::is_empty(Save()));
}

TEST_F(StagedFileTest, AnEmptySaveFolderMeansTheTemporaryFolderNeverTheRoot)
{
    const fs::path temp = m_root / "tmp";
    fs::create_directories(temp);
    const char* pszOld = std::getenv("TMPDIR");
    const std::string strOld = pszOld != nullptr ? pszOld : "";
    ::setenv("TMPDIR", temp.c_str(), 1);
    EXPECT_EQ(SaveFolderOrTemp(""), temp.string());
    EXPECT_EQ(SaveFolderOrTemp("/data/scans"), "/data/scans");
    CMemoryClient client(m_strDocument);
    client.SetCurrentFileName("page.tif");
    CPageSource source;
    ASSERT_TRUE(OpenShown(source, client, ""));
    EXPECT_EQ(source.StagedPath(), (temp / "page.tif").string());
    source.Close();
    EXPECT_TRUE(fs::is_empty(temp));
    ::unsetenv("TMPDIR");
    EXPECT_EQ(SaveFolderOrTemp(""), "/tmp");
    if (pszOld != nullptr)
        ::setenv("TMPDIR", strOld.c_str(), 1);
}

}  // namespace
