// The mailbox client against a hostile FTP server: trickling, failing, cut and over-long
// listings and downloads, names that split listing lines, replies quoting the password. Each
// case must end in bounded time with an honest answer.
#include "platform/MessageBox.h"
#include "platform/inet/FtpConnection.h"
#include "platform/inet/FtpFileFind.h"
#include "platform/inet/InternetException.h"
#include "platform/inet/InternetFile.h"
#include "platform/inet/InternetSession.h"
#include "support/scanner/HostileFtpServer.h"
#include "tests/mailbox/ShowingFtpClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace kv::test {
namespace {

using Clock = std::chrono::steady_clock;

// Also the password that the masking test looks for. That test splits it into "hun" and "ter2", so
// its replies and checks must change along with this value.
constexpr const char* kSecret = "hunter2";

// The listing line of one document, as an MLSD server writes it.
std::string MlsdLine(const std::string& strName, std::size_t nSize)
{
    // MlsdLine("a.tif", 10) gives "type=file;size=10;modify=20240601073000; a.tif" and a line end.
    // The space after the last semicolon separates the facts from the name. The name goes in
    // unchanged, so one holding a line break splits the line.
    return "type=file;size=" + std::to_string(nSize) + ";modify=20240601073000; " + strName + "\r\n";
}

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// One client talks to a server that can be replaced in mid-test, while the recorder collects the
// messages the client shows. Since the client is kept across cases, a case also shows that an
// earlier failure left nothing behind that spoils the next one.
class HostileServer : public ::testing::Test {
protected:
    // May be called again for every case: the new server is built, the old one destroyed and the
    // client pointed at the new port. Recorded messages are not cleared here, so the loops do that
    // themselves.
    void Start(CHostileOptions options, DWORD dwTimeout)
    {
        m_pServer = std::make_unique<CHostileFtpServer>(std::move(options));
        m_client.SetServer("127.0.0.1");
        m_client.SetPort(m_pServer->Port());
        m_client.SetUserName("001");
        m_client.SetPassword(kSecret);
        m_client.SetTimeout(dwTimeout);
    }

    std::vector<std::string> MessageTexts() const
    {
        std::vector<std::string> texts;
        for (const auto& call : m_messages.Calls())
            texts.push_back(call.strText);
        return texts;
    }

    // FindStep moves to an entry and answers whether another follows, so the name is taken after
    // the call even when it returns FALSE. An entry reads like "a.tif|1.KB". A failed FindFirst
    // gives an empty list, as an empty mailbox does, so tests must ask LastListingFailed as well.
    std::vector<std::string> ListedNames()
    {
        std::vector<std::string> names;
        if (m_client.FindFirst()) {
            BOOL bMore = TRUE;
            while (bMore) {
                bMore = m_client.FindStep();
                names.push_back(m_client.GetFileName() + "|" + m_client.GetFileSizeText());
            }
        }
        m_client.FindEnd();
        return names;
    }

    // Downloads the current file as the import does; answers whether every Read succeeded.
    struct Download {
        bool bOk = true;
        // Counts what was delivered before a failure too, so a failed download can still have
        // bytes and reads.
        std::size_t nBytes = 0;
        int nReads = 0;
        UINT nLargestRead = 0;
    };
    Download DownloadCurrent(const std::string& strName)
    {
        Download result;
        m_client.SetCurrentFileName(strName);
        // A length of 0 counts as a failure and the file is not opened. CloseFile is called on
        // this path as well, so every attempt ends with it.
        if (m_client.GetFileLength() == 0 || !m_client.OpenFile()) {
            m_client.CloseFile();
            result.bOk = false;
            return result;
        }
        std::vector<char> buffer(32768);
        for (;;) {
            DWORD dwRead = 0;
            // FALSE is a failure, while TRUE with no bytes is the regular end. Mixing the two up
            // would pass off a broken download as complete.
            if (!m_client.Read(buffer.data(), static_cast<DWORD>(buffer.size()), &dwRead)) {
                result.bOk = false;
                break;
            }
            if (dwRead == 0)
                break;
            ++result.nReads;
            result.nBytes += dwRead;
            result.nLargestRead = std::max<UINT>(result.nLargestRead, dwRead);
        }
        m_client.CloseFile();
        return result;
    }

    // Declared before the client and so destroyed after it, as is the server. The client's
    // destructor still finds both in place.
    CMessageBoxRecorder m_messages;
    std::unique_ptr<CHostileFtpServer> m_pServer;
    CShowingFtpClient m_client;
};

TEST_F(HostileServer, FailedListingsAreReportedNeverAnEmptyMailbox)
{
    // Two lines of 48 bytes each. The cut after 30 bytes therefore falls inside the first line,
    // before its name.
    const std::string strListing = MlsdLine("a.tif", 10) + MlsdLine("b.tif", 20);
    struct Case {
        const char* pszName;
        std::vector<std::string> args;
        DWORD dwTimeout;
        const char* pszMessage;
    };
    // The time-outs differ on purpose. Cut connections get 5 seconds and must be noticed as cuts,
    // not as time-outs. The slow ones get 300 ms, and pauses of 40 ms stay below that, so the
    // trickling case needs more than a limit on a single wait.
    const std::vector<Case> cases = {
        {"550 after 150",
         {"--mlsd", "--list-end", "550 Listing failed part-way\\r\\n"},
         5000,
         "550 Listing failed part-way"},
        {"cut mid-listing", {"--mlsd", "--cut-after", "30"}, 5000, "Connection to Server was cut."},
        {"cut before the final reply", {"--mlsd", "--list-end", "<CUT>"}, 5000, "Connection to Server was cut."},
        {"trickling listing", {"--mlsd", "--trickle-list-ms", "40"}, 300, "The server did not answer in time."},
        {"silent data connection", {"--mlsd", "--stall-data"}, 300, "The server did not answer in time."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        m_messages.Clear();
        Start({c.args, strListing, ""}, c.dwTimeout);
        const Clock::time_point start = Clock::now();
        // Entries received before the failure must not be shown, or a partial listing would look
        // like a complete one.
        EXPECT_EQ(ListedNames(), std::vector<std::string>{});
        EXPECT_TRUE(m_client.LastListingFailed());
        EXPECT_LT(SecondsSince(start), 5.0);
        EXPECT_EQ(MessageTexts(), std::vector<std::string>{c.pszMessage});
        // A failed listing also has to give up its connection, so that no late reply can be taken
        // for the answer to the next command.
        EXPECT_FALSE(m_client.IsConnected());
    }
    // The same server with a clean end lists both documents, and an empty listing is no failure.
    m_messages.Clear();
    // Sizes are shown rounded up to whole KB, so 10 and 20 bytes both read "1.KB".
    Start({{"--mlsd"}, strListing, ""}, 2000);
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"a.tif|1.KB", "b.tif|1.KB"}));
    EXPECT_FALSE(m_client.LastListingFailed());
    // Again no names, but this time without a failure flag or a message. Those two are what tell
    // an empty mailbox from the failed listings above.
    Start({{"--mlsd"}, "", ""}, 2000);
    EXPECT_EQ(ListedNames(), std::vector<std::string>{});
    EXPECT_FALSE(m_client.LastListingFailed());
    EXPECT_TRUE(m_messages.Calls().empty());
}

TEST_F(HostileServer, ANameHoldingALineBreakYieldsNoPhantomDocument)
{
    // "a\r\nDELE b.tif" as one name splits its listing line; the second half is no entry.
    const std::string strListing = MlsdLine("a\r\nDELE b.tif", 7) + MlsdLine("b.tif", 4096) +
        "size=9; nofacttype.tif\r\n" + "type=file;size=9 nosemicolon.tif\r\n" + "type=file;=9; nofactname.tif\r\n" +
        "type=file;junk; nopair.tif\r\n";
    // The other lines are each broken in one way: no type fact, no semicolon before the name, a
    // fact without a name, and a fact without an equals sign.
    Start({{"--mlsd"}, strListing, ""}, 2000);
    // Only the well-formed line survives. Its 4096 bytes are exactly 4 KB, so nothing is rounded
    // up.
    EXPECT_EQ(ListedNames(), std::vector<std::string>{"b.tif|4.KB"});
}

TEST_F(HostileServer, ADownloadMustComeToTheListedSize)
{
    // Two full reads of 32768 bytes plus 310, so the end of the file does not fall on a buffer
    // boundary.
    constexpr std::size_t kListed = 65846;
    const std::string strListing = MlsdLine("scan.tif", kListed);
    struct Case {
        const char* pszName;
        std::size_t nSent;
        std::vector<std::string> args;
        bool bOk;
    };
    // The server can end a transfer with 226, its reply for success, and the file still be wrong.
    // The size from the listing decides: one byte too many fails just as 2846 too few do. The
    // endless stream must stop there as well.
    const std::vector<Case> cases = {
        {"exact", kListed, {}, true},
        {"short, then 226", 63000, {}, false},
        {"long, then 226", kListed + 1000, {}, false},
        {"one byte long", kListed + 1, {}, false},
        {"endless", 4096, {"--retr-endless"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        m_messages.Clear();
        // Every case needs MLSD, since the listing supplies the size the download is held against.
        std::vector<std::string> args = {"--mlsd"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Start({args, strListing, std::string(c.nSent, 'd')}, 2000);
        const Download download = DownloadCurrent("scan.tif");
        EXPECT_EQ(download.bOk, c.bOk);
        // Never more than the listed size reaches the caller.
        EXPECT_LE(download.nBytes, kListed);
        if (c.bOk) {
            EXPECT_EQ(download.nBytes, kListed);
            EXPECT_TRUE(m_messages.Calls().empty());
        } else {
            // One message for the whole download, however many reads came before the failure.
            EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Unable to get files."});
        }
        // Holds for the good download too: the connection does not outlive the file.
        EXPECT_FALSE(m_client.IsConnected());
    }
}

// At 20 bytes a second the 5000 bytes would take over four minutes, yet no single wait comes near
// the 300 ms time-out. Only a rule about speed can end this within the 5 seconds allowed.
TEST_F(HostileServer, ATricklingDownloadFailsAndReadsReturnBetweenReceives)
{
    const std::string strListing = MlsdLine("slow.tif", 5000);
    // About 20 bytes a second: below the low-speed rule, each byte well inside the time-out.
    Start({{"--mlsd", "--trickle-ms", "50"}, strListing, std::string(5000, 't')}, 300);
    const Clock::time_point start = Clock::now();
    const Download slow = DownloadCurrent("slow.tif");
    EXPECT_FALSE(slow.bOk);
    EXPECT_LT(SecondsSince(start), 5.0);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"The server did not answer in time."});
    EXPECT_GE(slow.nReads, 1);  // what came before the failure was handed over as it came

    // Fast enough for the rule: every receive is handed over at once, and the file is whole.
    m_messages.Clear();
    // About 300 ms of sending in single-byte steps, far inside the 2-second time-out.
    Start({{"--mlsd", "--trickle-ms", "1"}, MlsdLine("ok.tif", 300), std::string(300, 'o')}, 2000);
    const Download steady = DownloadCurrent("ok.tif");
    EXPECT_TRUE(steady.bOk);
    EXPECT_EQ(steady.nBytes, 300u);
    // More than ten reads for 300 bytes show that Read returns what has arrived instead of waiting
    // to fill its 32768-byte buffer. A caller thus regains control between receives.
    EXPECT_GT(steady.nReads, 10);
    EXPECT_LT(steady.nLargestRead, 300u);
    EXPECT_TRUE(m_messages.Calls().empty());
}

TEST_F(HostileServer, AStreamFastEnoughForTheLowSpeedRuleStillEndsAtTheOverallLimit)
{
    // No listed size at this level: only the overall limit (30 time-outs of waiting) ends it.
    // 64 bytes every 10 ms: far above the low-speed rule, far inside the idle time-out.
    CHostileFtpServer server(
        {{"--trickle-ms", "10", "--trickle-bytes", "64", "--retr-endless"}, "", std::string(64, 'e')});
    // The session is used directly, without the mailbox client, because that client would compare
    // the download with a listed size and stop it earlier.
    CInternetSession session;
    for (const DWORD dwOption : {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_CONTROL_SEND_TIMEOUT,
                                 INTERNET_OPTION_CONTROL_RECEIVE_TIMEOUT, INTERNET_OPTION_DATA_SEND_TIMEOUT,
                                 INTERNET_OPTION_DATA_RECEIVE_TIMEOUT, INTERNET_OPTION_LISTEN_TIMEOUT})
        session.SetOption(dwOption, 100);
    // With 100 ms per time-out the overall limit comes to 30 x 100 ms, or 3 seconds. The checks
    // below accept 2 to 10 seconds around it.
    auto pConnection = session.GetFtpConnection("127.0.0.1", "001", kSecret, server.Port(), TRUE);
    auto pFile = pConnection->OpenFile("endless.tif");
    const Clock::time_point start = Clock::now();
    std::size_t nTotal = 0;
    DWORD dwError = 0;
    try {
        char buffer[4096];
        // The stream has no end, so the exception is the expected way out. If Read did return 0,
        // dwError would stay 0 and the test would fail.
        for (UINT n; (n = pFile->Read(buffer, sizeof buffer)) > 0;)
            nTotal += n;
    } catch (const CInternetException& e) {
        dwError = e.m_dwError;
    }
    const double dSeconds = SecondsSince(start);
    EXPECT_EQ(dwError, ERROR_INTERNET_TIMEOUT);
    // The lower bound shows that neither the 100 ms idle time-out nor the low-speed rule ended the
    // transfer, as either would have struck sooner.
    EXPECT_GT(dSeconds, 2.0) << nTotal << " bytes";
    EXPECT_LT(dSeconds, 10.0) << nTotal << " bytes";
    EXPECT_GT(nTotal, 0u);
    pFile->Close();
    pConnection->Close();
}

TEST_F(HostileServer, AReplyThatTricklesInIsCutOffLikeASilentOne)
{
    // A long greeting at 20 bytes a second: every byte inside the time-out, the reply never done.
    CHostileFtpServer server(
        {{"--greeting", "220-" + std::string(2000, 'g') + "\\r\\n220 ready\\r\\n", "--trickle-greeting-ms", "50"},
         "",
         ""});
    CInternetSession session;
    // Only the wait for control replies is shortened. The greeting of some 2000 bytes would take
    // about 100 seconds, so the 5-second bound holds only if the time for the whole reply is
    // limited.
    session.SetOption(INTERNET_OPTION_CONTROL_RECEIVE_TIMEOUT, 300);
    const Clock::time_point start = Clock::now();
    DWORD dwError = 0;
    try {
        session.GetFtpConnection("127.0.0.1", "001", kSecret, server.Port(), TRUE);
    } catch (const CInternetException& e) {
        dwError = e.m_dwError;
    }
    EXPECT_EQ(dwError, ERROR_INTERNET_TIMEOUT);
    EXPECT_LT(SecondsSince(start), 5.0);
}

TEST_F(HostileServer, AListingOverTheCapFails)
{
    // Each name carries the length of the listing so far, which makes it unique: doc0.tif fills 52
    // bytes, so the next one is doc52.tif.
    std::string strListing;
    while (strListing.size() < 20000)
        strListing += MlsdLine("doc" + std::to_string(strListing.size()) + ".tif", 100);
    CHostileFtpServer server({{"--mlsd"}, strListing, ""});
    CInternetSession session;
    auto pConnection = session.GetFtpConnection("127.0.0.1", "001", kSecret, server.Port(), TRUE);
    DWORD dwError = 0;
    try {
        // The cap is 10000 bytes and the listing has at least 20000. The call must throw instead
        // of returning the entries that fitted, because a shortened list would look complete.
        pConnection->ListFiles("*.tif", 10000);
    } catch (const CInternetException& e) {
        dwError = e.m_dwError;
    }
    EXPECT_EQ(dwError, ERROR_INTERNET_INTERNAL_ERROR);
    pConnection->Close();
}

TEST_F(HostileServer, RepliesQuotingThePasswordAreMaskedInEveryCaseAndAcrossLines)
{
    struct Case {
        const char* pszName;
        std::vector<std::string> args;
        std::function<void(CFtpClient&)> operation;
    };
    // The result is ignored. What matters is the message the client shows about the refused login.
    const auto connect = [](CFtpClient& client) { client.Connect(nullptr, 0); };
    // Here the login succeeds and the refusal comes with the download, so the password must still
    // be masked in replies long after it was sent.
    const auto open = [](CFtpClient& client) {
        client.SetCurrentFileName("x.tif");
        client.OpenFile();
        client.CloseFile();
    };
    // The replies change the password's case or break it over two lines, once with indentation, so
    // a plain search for "hunter2" in a single line would miss all four.
    const std::vector<Case> cases = {
        {"login refusal, other case", {"--pass-reply", "421 Password HUNTER2 refused\\r\\n"}, connect},
        {"login refusal across lines", {"--pass-reply", "421-Password hun\\r\\n421 ter2 refused\\r\\n"}, connect},
        {"across lines with an indented continuation",
         {"--pass-reply", "421-Password HUN\\r\\n   Ter2 refused\\r\\n421 End\\r\\n"},
         connect},
        {"later reply, mixed case", {"--retr-reply", "550 No file for HuNtEr2\\r\\n"}, open},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        m_messages.Clear();
        Start({c.args, "", ""}, 2000);
        c.operation(m_client);
        const auto texts = MessageTexts();
        // An ASSERT, because the checks below read texts[0].
        ASSERT_EQ(texts.size(), 1u);
        // Joins the message again by dropping spaces and line feeds and lowering the case, so
        // "HUN" and an indented "Ter2" on the next line become neighbours.
        std::string strFolded;
        for (const char ch : texts[0])
            if (ch != '\n' && ch != ' ')
                strFolded += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        // The halves are checked separately, so masking only one line of a split password still
        // fails.
        EXPECT_EQ(strFolded.find("hun"), std::string::npos) << texts[0];
        EXPECT_EQ(strFolded.find("ter2"), std::string::npos) << texts[0];
        // Looks in the unfolded text for the mask itself. Without this, a message that dropped the
        // server's reply altogether would pass.
        EXPECT_NE(texts[0].find("********"), std::string::npos) << texts[0];
    }
}

}  // namespace
}  // namespace kv::test

namespace kv::test {
namespace {

// CancelWait from another thread ends a wait for a server that keeps the operation waiting at
// once, as the time-out would: the operation fails and its connection is closed.
TEST_F(HostileServer, CancelWaitEndsAWaitingOperationAtOnce)
{
    const std::string strListing = MlsdLine("a.tif", 10);
    struct Case {
        const char* pszName;
        std::vector<std::string> args;
        std::function<BOOL(CFtpClient&)> operation;
        std::string strMessage;  // empty: any failure text
    };
    // The waits differ: for the greeting, for a listing, and for file data. Where the greeting is
    // held back, the text must be that of a failed connection, whether a listing or a removal was
    // asked for.
    const std::vector<Case> cases =
        {
            {"connecting",
             {"--trickle-greeting-ms", "100000"},
             [](CFtpClient& c) { return c.FindFirst(); },
             "Failed to connect to 127.0.0.1."},
            {"listing", {"--mlsd", "--stall-data"}, [](CFtpClient& c) { return c.FindFirst(); }, ""},
            {"removal",
             {"--trickle-greeting-ms", "100000"},
             [](CFtpClient& c) { return c.Remove("a.tif"); },
             "Failed to connect to 127.0.0.1."},
            {"download",
             {"--mlsd", "--stall-data"},
             [](CFtpClient& c) {
        // The stall may show in OpenFile or in the first Read. Either one yields FALSE, so the
        // case does not depend on where the wait happens.
        if (!c.OpenFile())
            return FALSE;
        char buffer[64];
        DWORD dwRead = 0;
        return c.Read(buffer, sizeof buffer, &dwRead);
             },
             ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        m_messages.Clear();
        // A 20-second time-out against the 1-second limit below: an operation that returns in time
        // can only have been ended by the cancel.
        Start({c.args, strListing, std::string(10, 'd')}, 20000);
        m_client.SetCurrentFileName("a.tif");
        // Starts as TRUE, so the check for FALSE passes only if the operation itself reported
        // failure.
        BOOL bResult = TRUE;
        std::thread worker([&] { bResult = c.operation(m_client); });
        // Gives the worker time to reach its wait, so that the cancel meets an operation already
        // under way.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const Clock::time_point cancelled = Clock::now();
        m_client.CancelWait();
        // Joined before any check. The join makes bResult readable here, and a failing ASSERT
        // further down cannot leave the test with the thread still running.
        worker.join();
        EXPECT_LT(SecondsSince(cancelled), 1.0);
        EXPECT_FALSE(bResult);
        // Both endings are called whichever operation ran, so the client is clean for the next
        // case.
        m_client.FindEnd();
        m_client.CloseFile();
        EXPECT_FALSE(m_client.IsConnected());
        // One cancel gives one message, not a second one from the cleanup calls. It is an ASSERT
        // because front() needs an element.
        ASSERT_EQ(m_messages.Calls().size(), 1u);
        if (!c.strMessage.empty()) {
            EXPECT_EQ(m_messages.Calls().front().strText, c.strMessage);
        }
    }
}

}  // namespace
}  // namespace kv::test
