// Mailbox file operations against the simulated scanner: listing, length, download, removal.
#include "ScannerClientTest.h"

#include <ctime>
#include <filesystem>
#include <fstream>

namespace kv::test {
namespace {

// A whole minute a few days back (listings without seconds and years still agree).
std::time_t RecentMinute(int nDaysBack)
{
    const std::time_t now = std::time(nullptr);
    // Integer division drops the odd seconds. With now at 1000000130 and 3 days back, 999740930
    // becomes 999740880.
    return (now - nDaysBack * 86400) / 60 * 60;
}

std::string TimeText(std::time_t when)
{
    // The fields are taken in UTC, so the expected text does not depend on the time zone of the
    // machine running the test.
    std::tm fields{};
    ::gmtime_r(&when, &fields);
    char sz[32];
    std::strftime(sz, sizeof sz, "%Y/%m/%d %H:%M:%S", &fields);
    return sz;
}

// Two call sequences recur below. A listing goes FindFirst, FindStep until it answers FALSE, then
// FindEnd; a download goes OpenFile, Read until it gives no bytes, then CloseFile. The connection
// stays up until the closing call, even when the opening one failed, so that call is needed on
// every path. GetFileLength and Remove close their own connection.
class FtpFiles : public CScannerClientTest { };

TEST_F(FtpFiles, EmptyMailboxListsNothingAndFindEndDisconnects)
{
    StartScanner();
    // Only names ending in .tif count as documents, so a mailbox holding just this file is treated
    // as empty.
    Scanner().PutDocument(kUser, "notes.txt", "not a document");
    // FALSE here means that nothing was found, which is no error and shows no message.
    EXPECT_FALSE(m_client.FindFirst());
    EXPECT_TRUE(m_client.IsConnected());  // until FindEnd
    // Stepping and asking for the entry stay harmless when there is none: the name is empty and
    // the directory flag is off.
    EXPECT_FALSE(m_client.FindStep());
    EXPECT_EQ(m_client.GetFileName(), "");
    EXPECT_FALSE(m_client.IsDirectory());
    EXPECT_TRUE(m_client.FindEnd());
    EXPECT_FALSE(m_client.IsConnected());
    EXPECT_FALSE(m_client.HasSession());
    EXPECT_TRUE(m_messages.Calls().empty());
}

TEST_F(FtpFiles, OneDocumentIsReachedByTheFirstStep)
{
    StartScanner();
    const std::time_t when = RecentMinute(3);
    Scanner().SetModified(Scanner().PutPatternDocument(kUser, "scan0001.tif", 2500000), when);
    ASSERT_TRUE(m_client.FindFirst());
    // FindStep moves to the next entry and answers whether another one follows it. With a single
    // document it answers FALSE while the entry is valid, so a caller must use the entry before
    // testing the answer.
    EXPECT_FALSE(m_client.FindStep());
    EXPECT_EQ(m_client.GetFileName(), "scan0001.tif");
    // 2500000 / 1048576 is 2.384, shown with two decimals.
    EXPECT_EQ(m_client.GetFileSizeText(), "2.38MB");
    EXPECT_EQ(m_client.GetFileTimeText(), TimeText(when));
    EXPECT_FALSE(m_client.IsDirectory());
    m_client.FindEnd();
    // FindEnd also discards the current entry.
    EXPECT_EQ(m_client.GetFileName(), "");
}

TEST_F(FtpFiles, SameNamesDatesAndSizesFromEveryListingForm)
{
    const std::time_t when = RecentMinute(10);
    std::vector<std::vector<std::string>> listings;
    // The same mailbox is listed in three ways: with MLSD, with the plain listing used when MLSD
    // is missing, and with that listing in DOS style.
    for (const std::vector<std::string>& faults :
         {std::vector<std::string>{}, {"--no-mlsd"}, {"--no-mlsd", "--dos-listing"}}) {
        CScannerOptions options;
        options.m_faults = faults;
        StartScanner(options);
        Scanner().SetModified(Scanner().PutPatternDocument(kUser, "a.tif", 500), when);
        // Offsets of whole hours keep every time on a full minute, which a listing without seconds
        // can still carry, and give each document a time of its own.
        Scanner().SetModified(Scanner().PutPatternDocument(kUser, "name with spaces.tif", 1572864), when - 3600);
        Scanner().SetModified(Scanner().PutDocument(kUser, "zero.tif", ""), when - 7200);
        // These two must not appear: the mask is case-sensitive and has to match up to the end of
        // the name.
        Scanner().PutDocument(kUser, "skip.TIF", "x");
        Scanner().PutDocument(kUser, "skip.tiff", "x");
        std::vector<std::string> rows;
        for (std::string& row : ListRows())
            rows.push_back(row);
        // The order of entries is not part of what is compared, so the rows are sorted first.
        std::sort(rows.begin(), rows.end());
        listings.push_back(rows);
    }
    // Sizes below one kilobyte, even zero, show as 1 KB. Trailing zeros are cut but the point
    // stays, hence "1.KB", while 1572864 / 1048576 gives "1.5MB".
    const std::vector<std::string> expected = {
        "a.tif|" + TimeText(when) + "|1.KB|file",
        "name with spaces.tif|" + TimeText(when - 3600) + "|1.5MB|file",
        "zero.tif|" + TimeText(when - 7200) + "|1.KB|file",
    };
    for (const auto& rows : listings)
        EXPECT_EQ(rows, expected);
    EXPECT_TRUE(m_messages.Calls().empty());
}

TEST_F(FtpFiles, DirectoriesNamedLikeDocumentsAreMarked)
{
    for (const std::vector<std::string>& faults : {std::vector<std::string>{}, {"--no-mlsd", "--dos-listing"}}) {
        CScannerOptions options;
        options.m_faults = faults;
        StartScanner(options);
        Scanner().PutFolder(kUser, "folder.tif");
        Scanner().PutDocument(kUser, "doc.tif", "data");
        int nDirectories = 0, nFiles = 0;
        ASSERT_TRUE(m_client.FindFirst());
        BOOL bMore = TRUE;
        while (bMore) {
            // The entry is examined after the step and before bMore is tested again, otherwise the
            // last one would be missed.
            bMore = m_client.FindStep();
            if (m_client.IsDirectory()) {
                ++nDirectories;
                EXPECT_EQ(m_client.GetFileName(), "folder.tif");
            } else {
                ++nFiles;
                EXPECT_EQ(m_client.GetFileName(), "doc.tif");
            }
        }
        m_client.FindEnd();
        // Exact counts catch an entry that is skipped or delivered twice, which the name checks in
        // the loop would let through.
        EXPECT_EQ(nDirectories, 1);
        EXPECT_EQ(nFiles, 1);
    }
}

TEST_F(FtpFiles, LengthComparesNamesCaseSensitively)
{
    StartScanner();
    // The names differ only in case and the lengths differ, so the length returned tells which
    // file was matched.
    Scanner().PutPatternDocument(kUser, "Scan.tif", 1000);
    Scanner().PutPatternDocument(kUser, "scan.tif", 2000);
    m_client.SetCurrentFileName("scan.tif");
    EXPECT_EQ(m_client.GetFileLength(), 2000u);
    m_client.SetCurrentFileName("Scan.tif");
    EXPECT_EQ(m_client.GetFileLength(), 1000u);
    EXPECT_FALSE(m_client.IsConnected());
    m_client.SetCurrentFileName("SCAN.tif");
    // A third spelling matches neither file. The single message below also shows that the two
    // successful lookups were silent.
    EXPECT_EQ(m_client.GetFileLength(), 0u);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"The file could not be found."});
}

TEST_F(FtpFiles, ZeroLengthDocumentCountsAsNotFound)
{
    StartScanner();
    // A length of 0 is also the answer for a missing file, so an empty document cannot be told
    // from one and gets the same message.
    Scanner().PutDocument(kUser, "empty.tif", "");
    m_client.SetCurrentFileName("empty.tif");
    EXPECT_EQ(m_client.GetFileLength(), 0u);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"The file could not be found."});
    EXPECT_FALSE(m_client.IsConnected());
}

TEST_F(FtpFiles, DownloadsAMultiMegabyteDocumentByteForByte)
{
    StartScanner();
    // The 123 extra bytes keep the size off a multiple of the buffer: 7340155 bytes are 224 full
    // buffers and a rest of 123.
    const std::string strData = CSimulatedScanner::Pattern(7 * 1024 * 1024 + 123, 7);
    Scanner().PutDocument(kUser, "big.tif", strData);
    m_client.SetCurrentFileName("big.tif");
    EXPECT_EQ(m_client.GetFileLength(), strData.size());
    ASSERT_TRUE(m_client.OpenFile());
    std::string strReceived;
    std::vector<char> buffer(32768);
    for (;;) {
        // A value other than 0 is put in beforehand, so the loop can end only if Read itself
        // writes the 0.
        DWORD dwRead = 12345;
        ASSERT_TRUE(m_client.Read(buffer.data(), static_cast<DWORD>(buffer.size()), &dwRead));
        if (dwRead == 0)
            break;
        strReceived.append(buffer.data(), dwRead);
    }
    // At the end Read keeps answering TRUE with nothing.
    DWORD dwRead = 1;
    EXPECT_TRUE(m_client.Read(buffer.data(), static_cast<DWORD>(buffer.size()), &dwRead));
    EXPECT_EQ(dwRead, 0u);
    EXPECT_TRUE(m_client.CloseFile());
    EXPECT_FALSE(m_client.IsConnected());
    // The strings are compared inside EXPECT_TRUE so that a mismatch prints a byte count and not
    // megabytes of data.
    EXPECT_TRUE(strReceived == strData) << "received " << strReceived.size() << " bytes";
    EXPECT_FALSE(m_client.CloseFile());  // nothing open any more
    EXPECT_TRUE(m_messages.Calls().empty());
}

TEST_F(FtpFiles, ConnectionDroppedMidDownloadFailsTheRead)
{
    CScannerOptions options;
    // The cut comes at 1048576 bytes of an 8388608-byte document, well inside the transfer.
    options.m_faults = {"--drop-retr-after=1048576"};
    StartScanner(options);
    Scanner().PutPatternDocument(kUser, "cut.tif", 8 * 1024 * 1024);
    m_client.SetCurrentFileName("cut.tif");
    ASSERT_TRUE(m_client.OpenFile());
    std::vector<char> buffer(32768);
    std::size_t nTotal = 0;
    BOOL bOk = TRUE;
    for (;;) {
        DWORD dwRead = 0;
        // The answer is kept outside the loop because it is the only thing that separates a broken
        // transfer (FALSE) from a finished one (TRUE with 0 bytes).
        bOk = m_client.Read(buffer.data(), static_cast<DWORD>(buffer.size()), &dwRead);
        if (!bOk || dwRead == 0)
            break;
        nTotal += dwRead;
    }
    EXPECT_FALSE(bOk) << "a cut transfer ended as if complete after " << nTotal << " bytes";
    EXPECT_LT(nTotal, 8u * 1024 * 1024);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Connection to Server was cut."});
    // A failed read leaves the file open, so CloseFile still has something to close and answers
    // TRUE.
    EXPECT_TRUE(m_client.CloseFile());
    EXPECT_FALSE(m_client.IsConnected());
}

TEST_F(FtpFiles, SlowDataWithinTheTimeOutArrivesWhole)
{
    CScannerOptions options;
    options.m_faults = {"--slow-data=200000"};
    StartScanner(options);
    const std::string strData = CSimulatedScanner::Pattern(300000, 3);
    Scanner().PutDocument(kUser, "slow.tif", strData);
    m_client.SetCurrentFileName("slow.tif");
    ASSERT_TRUE(m_client.OpenFile());
    std::string strReceived;
    std::vector<char> buffer(32768);
    DWORD dwRead = 0;
    // A failed read would also end this loop; the comparison with the full data below is what
    // detects it.
    while (m_client.Read(buffer.data(), static_cast<DWORD>(buffer.size()), &dwRead) && dwRead > 0)
        strReceived.append(buffer.data(), dwRead);
    m_client.CloseFile();
    EXPECT_TRUE(strReceived == strData);
    EXPECT_TRUE(m_messages.Calls().empty());
}

TEST_F(FtpFiles, DataStalledPastTheTimeOutFailsTheRead)
{
    CScannerOptions options;
    options.m_faults = {"--slow-data=2000"};
    StartScanner(options);
    Scanner().PutPatternDocument(kUser, "stall.tif", 100000);
    // The time-out is short so that the gap in the data outlasts it.
    m_client.SetTimeout(250);
    m_client.SetCurrentFileName("stall.tif");
    // Opening still succeeds; the stall is noticed only when data is read.
    ASSERT_TRUE(m_client.OpenFile());
    std::vector<char> buffer(32768);
    DWORD dwRead = 0;
    BOOL bOk = TRUE;
    // The assignment inside the condition keeps the last answer for the check after the loop.
    while ((bOk = m_client.Read(buffer.data(), static_cast<DWORD>(buffer.size()), &dwRead)) && dwRead > 0) { }
    EXPECT_FALSE(bOk);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"The server did not answer in time."});
    m_client.CloseFile();
    EXPECT_FALSE(m_client.IsConnected());
}

TEST_F(FtpFiles, OpeningAMissingFileShowsTheServersReply)
{
    StartScanner();
    m_client.SetCurrentFileName("gone.tif");
    EXPECT_FALSE(m_client.OpenFile());
    const auto texts = MessageTexts();
    ASSERT_EQ(texts.size(), 1u);
    // Only the reply code is compared, since the words after it are the server's own.
    EXPECT_EQ(texts[0].substr(0, 4), "550 ");
    EXPECT_TRUE(m_client.IsConnected());  // until CloseFile
    // There is no open file to close, so the answer is FALSE, but the call still ends the
    // connection.
    EXPECT_FALSE(m_client.CloseFile());
    EXPECT_FALSE(m_client.IsConnected());
}

TEST_F(FtpFiles, RemoveIsAcceptedOrRefused)
{
    StartScanner();
    const auto path = Scanner().PutDocument(kUser, "done.tif", "pages");
    EXPECT_TRUE(m_client.Remove("done.tif"));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(m_client.Remove("done.tif"));  // gone already
    EXPECT_FALSE(m_client.IsConnected());

    CScannerOptions options;
    options.m_faults = {"--refuse-dele"};
    // The scanner is started again with the fault, so the deletion is now refused although the
    // file is there.
    StartScanner(options);
    const auto kept = Scanner().PutDocument(kUser, "kept.tif", "pages");
    EXPECT_FALSE(m_client.Remove("kept.tif"));
    EXPECT_TRUE(std::filesystem::exists(kept));
    // This covers both failed removals above. A refused login, in contrast, is shown by Remove
    // itself.
    EXPECT_TRUE(m_messages.Calls().empty());  // the caller reports failed removals
}

TEST_F(FtpFiles, NamesWithLineBreaksAreNeverSent)
{
    StartScanner();
    const auto victim = Scanner().PutDocument(kUser, "victim.tif", "keep me");
    // This is the name up to the line break. It exists, so sending just that first part would
    // delete or open a real file and be noticed.
    Scanner().PutDocument(kUser, "a.tif", "a");
    // An FTP command ends at its line break, so such a name would reach the server as two
    // commands, the second being DELE victim.tif. CR LF, LF and CR are each tried alone.
    for (const char* pszName : {"a.tif\r\nDELE victim.tif", "a.tif\nDELE victim.tif", "a.tif\rDELE victim.tif"}) {
        EXPECT_FALSE(m_client.Remove(pszName));
        m_client.SetCurrentFileName(pszName);
        // Cleared after Remove, so that the one message counted below belongs to OpenFile.
        m_messages.Clear();
        EXPECT_FALSE(m_client.OpenFile());
        EXPECT_EQ(MessageTexts().size(), 1u);
        m_client.CloseFile();
    }
    EXPECT_TRUE(std::filesystem::exists(victim));
    EXPECT_TRUE(std::filesystem::exists(Scanner().Mailbox(kUser) / "a.tif"));
}

TEST_F(FtpFiles, ListsTensOfThousandsOfDocuments)
{
    StartScanner();
    constexpr int kCount = 20000;
    for (int i = 0; i < kCount; ++i) {
        char szName[32];
        // Five padded digits give each document a distinct name, such as doc00042.tif for 42.
        std::snprintf(szName, sizeof szName, "doc%05d.tif", i);
        std::ofstream(Scanner().Mailbox(kUser) / szName).put('x');
    }
    int nListed = 0;
    // The test must stop here on failure, because the loop below counts one entry before it looks
    // at any answer.
    ASSERT_TRUE(m_client.FindFirst());
    BOOL bMore = TRUE;
    while (bMore) {
        bMore = m_client.FindStep();
        // Counting follows the step unconditionally: the step that answers FALSE still delivers
        // the last entry, and leaving it out would give 19999.
        ++nListed;
    }
    m_client.FindEnd();
    EXPECT_EQ(nListed, kCount);
}

}  // namespace
}  // namespace kv::test
