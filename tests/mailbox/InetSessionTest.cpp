// The FTP stand-in itself: options, cancellation from another thread, untrusted replies.
#include "platform/inet/FtpConnection.h"
#include "platform/inet/FtpFileFind.h"
#include "platform/inet/InternetException.h"
#include "platform/inet/InternetFile.h"
#include "platform/inet/InternetSession.h"
#include "support/scanner/SimulatedScanner.h"

#include "FakeFtpServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace kv::test {
namespace {

// Drives CInternetSession, its FTP connections and CFtpFileFind over loopback sockets and checks
// the results or the error numbers. Most tests hand CFakeFtpServer a list of steps, each a command
// to wait for and the reply to send, with an empty command for a reply sent unprompted. The steps
// have to stand in the order in which the client issues its commands. Script puts the login
// exchange in front of a test's own steps, and ErrorOf turns a thrown CInternetException into a
// number to compare. The last two tests talk to CSimulatedScanner instead, which keeps real
// documents and folders.
const std::vector<CFakeFtpServer::Step> kLogin = {
    {"", "220 ready\r\n"}, {"USER", "331 password\r\n"}, {"PASS", "230 in\r\n"}, {"TYPE I", "200 binary\r\n"}};

// Works on a copy of kLogin, so the shared list stays as it is and the caller's first step is the
// one that follows TYPE I.
std::vector<CFakeFtpServer::Step> Script(std::vector<CFakeFtpServer::Step> more)
{
    std::vector<CFakeFtpServer::Step> steps = kLogin;
    steps.insert(steps.end(), more.begin(), more.end());
    return steps;
}

// A result of 0 means the call returned without a CInternetException. Other exception types are
// not caught here and fail the test by themselves.
DWORD ErrorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const CInternetException& e) {
        return e.m_dwError;
    }
    return 0;
}

TEST(InternetSession, HoldsTheSixTimeOuts)
{
    CInternetSession session(nullptr, 0, INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, INTERNET_FLAG_DONT_CACHE);
    // Each option gets its own value, 1236 for option 2 up to 1245 for option 11, so a query that
    // still returned the previous option's value would fail.
    for (DWORD dwOption : {2u, 5u, 6u, 7u, 8u, 11u}) {
        EXPECT_TRUE(session.SetOption(dwOption, 1234 + dwOption));
        DWORD dwValue = 0;
        EXPECT_TRUE(session.QueryOption(dwOption, dwValue));
        EXPECT_EQ(dwValue, 1234 + dwOption);
    }
    // Starting at 99 proves that the query really writes its result.
    DWORD dwValue = 99;
    EXPECT_TRUE(session.QueryOption(INTERNET_OPTION_HANDLE_TYPE, dwValue));
    EXPECT_EQ(dwValue, INTERNET_HANDLE_TYPE_INTERNET);
    // An option outside the held set is answered with FALSE, for reading as for setting.
    EXPECT_FALSE(session.QueryOption(INTERNET_OPTION_CONNECT_RETRIES, dwValue));
    EXPECT_FALSE(session.SetOption(10, 1));
}

TEST(InternetSession, ClosingFromAnotherThreadCancelsTheCallInProgress)
{
    // Greets, then never answers USER: the call waits on a receive without limit.
    CFakeFtpServer server(std::vector<CFakeFtpServer::Step>{{"", "220 ready\r\n"}, {"USER", ""}});
    CInternetSession session;
    // Zero lifts the limit on the wait for a reply, so nothing but the Close from the other thread
    // can end the call below.
    session.SetOption(INTERNET_OPTION_CONTROL_RECEIVE_TIMEOUT, 0);
    std::thread closer([&] {
        // The pause lets the main thread reach its wait for the USER reply. Should Close come
        // sooner, the error is the same, because a call on a closed session reports it too.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        session.Close();
    });
    const DWORD dwError = ErrorOf([&] { session.GetFtpConnection("127.0.0.1", "u", "p", server.Port(), TRUE); });
    // Join before leaving the test: the thread uses session by reference, and destroying a
    // joinable std::thread ends the program.
    closer.join();
    EXPECT_EQ(dwError, ERROR_INTERNET_OPERATION_CANCELLED);
    // And every later call on the closed session.
    EXPECT_EQ(ErrorOf([&] { session.GetFtpConnection("127.0.0.1", "u", "p", server.Port(), TRUE); }),
              ERROR_INTERNET_OPERATION_CANCELLED);
}

TEST(InternetSession, OverlongMalformedOrRefusedRepliesEndTheCall)
{
    // "220-" opens a multi-line reply that ends with a line starting "220 ". The 1000 continuation
    // lines, about 7000 bytes, never bring that line, so the client has to give up by a limit of
    // its own.
    std::string strEndless = "220-first\r\n";
    for (int i = 0; i < 1000; ++i)
        strEndless += " more\r\n";
    struct Case {
        const char* pszName;
        std::string strGreeting;
        DWORD dwError;
        // Null where the case checks the error number alone.
        const char* pszText;
    };
    const std::vector<Case> cases = {
        {"over-long line", "220 " + std::string(100000, 'x') + "\r\n", ERROR_INTERNET_INTERNAL_ERROR, nullptr},
        {"no reply code", "hello there\r\n", ERROR_INTERNET_INTERNAL_ERROR, nullptr},
        {"endless multi-line reply", strEndless, ERROR_INTERNET_INTERNAL_ERROR, nullptr},
        {"refusal", "421 Too many users\r\n", ERROR_INTERNET_EXTENDED_ERROR, "421 Too many users"},
        {"hang-up", "<CLOSE>", ERROR_INTERNET_CONNECTION_RESET, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        CFakeFtpServer server(std::vector<CFakeFtpServer::Step>{{"", c.strGreeting}});
        CInternetSession session;
        // Bounds the wait at five seconds. A client that kept waiting for the end of a bad reply
        // would then report another error instead of hanging the test.
        session.SetOption(INTERNET_OPTION_CONTROL_RECEIVE_TIMEOUT, 5000);
        std::string strText;
        const DWORD dwError = ErrorOf([&] {
            // The text has to be copied while the exception is at hand; the rethrow then lets
            // ErrorOf see the number as well.
            try {
                session.GetFtpConnection("127.0.0.1", "u", "p", server.Port(), TRUE);
            } catch (const CInternetException& e) {
                char sz[1024];
                e.GetErrorMessage(sz, sizeof sz);
                strText = sz;
                throw;
            }
        });
        EXPECT_EQ(dwError, c.dwError);
        if (c.pszText != nullptr) {
            EXPECT_EQ(strText, c.pszText);
        }
    }
}

TEST(FtpConnection, PassiveDataGoesToTheControlPeerNotTheAddressInTheReply)
{
    // Unix and DOS style lines are mixed on purpose. The fake server sends them whatever the mask,
    // so the client has to drop b.txt itself, which leaves a.tif with 5 bytes and c.tif with 7.
    const std::string strListing = "-rw-r--r-- 1 o g 5 Mar 05 14:03 a.tif\r\n"
                                   "-rw-r--r-- 1 o g 6 Mar 05 14:03 b.txt\r\n" +
        std::string(10000, 'z') +
        "\r\n"  // over-long: dropped
        "03-05-03  02:03PM  7 c.tif\r\n";
    // Refusing FEAT and EPSV brings the client down to LIST and PASV. The PASV reply names an
    // address other than the server's, so the listing arrives only if the client ignores that
    // address and connects to the control peer.
    CFakeFtpServer server(Script({{"FEAT", "502 no features\r\n"},
                                  {"EPSV", "500 unknown\r\n"},
                                  {"PASV", "<PASV-ELSEWHERE>"},
                                  {"LIST", "150 here it comes\r\n"},
                                  {"", "<DATA>"},
                                  {"", "226 done\r\n"},
                                  {"QUIT", "221 bye\r\n"}}),
                          strListing);
    CInternetSession session;
    session.SetOption(INTERNET_OPTION_CONNECT_TIMEOUT, 5000);
    auto pConnection = session.GetFtpConnection("127.0.0.1", "user", "pw", server.Port(), TRUE);
    CFtpFileFind finder(pConnection.get());
    ASSERT_TRUE(finder.FindFile("*.tif", 0));
    // FindNextFile makes the next entry current and returns whether another one follows. The FALSE
    // below therefore still delivers c.tif, and a caller that stops at FALSE without reading the
    // entry loses the last file.
    EXPECT_TRUE(finder.FindNextFile());
    EXPECT_EQ(finder.GetFileName(), "a.tif");
    EXPECT_EQ(finder.GetLength(), 5u);
    EXPECT_FALSE(finder.FindNextFile());
    EXPECT_EQ(finder.GetFileName(), "c.tif");
    EXPECT_EQ(finder.GetLength(), 7u);
    pConnection->Close();
}

TEST(FtpConnection, TheServerQuotingThePasswordNeverPutsItInTheErrorText)
{
    CFakeFtpServer server(std::vector<CFakeFtpServer::Step>{
        {"", "220 ready\r\n"}, {"USER", "331 password\r\n"}, {"PASS", "500 Bad password 'hunter2' for user\r\n"}});
    CInternetSession session;
    std::string strText;
    const DWORD dwError = ErrorOf([&] {
        try {
            session.GetFtpConnection("127.0.0.1", "user", "hunter2", server.Port(), TRUE);
        } catch (const CInternetException& e) {
            char sz[1024];
            e.GetErrorMessage(sz, sizeof sz);
            strText = sz;
            throw;
        }
    });
    EXPECT_EQ(dwError, ERROR_INTERNET_EXTENDED_ERROR);
    // The quoted password has to vanish while the rest of the server's reply stays readable, so
    // both are checked.
    EXPECT_EQ(strText.find("hunter2"), std::string::npos) << strText;
    EXPECT_NE(strText.find("500 Bad password"), std::string::npos);
}

TEST(FtpConnection, ATransferTheServerReportsAsFailedIsNotTakenForComplete)
{
    // The data connection delivers its bytes and closes normally; only the 451 on the control
    // connection afterwards says that the file is incomplete.
    CFakeFtpServer server(Script({{"EPSV", "500 unknown\r\n"},
                                  {"PASV", "<PASV-ELSEWHERE>"},
                                  {"RETR", "150 sending\r\n"},
                                  {"", "<DATA>"},
                                  {"", "451 Local error in processing\r\n"}}),
                          "partial");
    CInternetSession session;
    auto pConnection = session.GetFtpConnection("127.0.0.1", "user", "pw", server.Port(), TRUE);
    auto pFile = pConnection->OpenFile("x.tif");
    char buffer[64];
    // A Read that returned 0 here would look like a normal end of file. The failure has to come
    // out of Read, since a caller copying the file may look nowhere else.
    const DWORD dwError = ErrorOf([&] {
        while (pFile->Read(buffer, sizeof buffer) > 0) { }
    });
    EXPECT_EQ(dwError, ERROR_INTERNET_EXTENDED_ERROR);
    pFile->Close();
    pConnection->Close();
}

TEST(FtpConnection, ActiveModeListsAndDownloadsFromARealServer)
{
    CSimulatedScanner scanner;
    scanner.Start();
    const std::string strData = CSimulatedScanner::Pattern(300000, 5);
    scanner.PutDocument("001", "active.tif", strData);
    CInternetSession session;
    session.SetOption(INTERNET_OPTION_LISTEN_TIMEOUT, 10000);
    // FALSE asks for active mode: the client listens and the server connects back for the data.
    // The listen time-out set above bounds that wait.
    auto pConnection = session.GetFtpConnection("127.0.0.1", "001", "1001", scanner.Port(), FALSE);
    CFtpFileFind finder(pConnection.get());
    ASSERT_TRUE(finder.FindFile("*.tif", 0));
    EXPECT_FALSE(finder.FindNextFile());
    EXPECT_EQ(finder.GetFileName(), "active.tif");
    EXPECT_EQ(finder.GetLength(), strData.size());
    // Listing and download share one control connection, so the listing is finished before the
    // next transfer starts.
    finder.Close();
    auto pFile = pConnection->OpenFile("active.tif");
    std::string strReceived;
    char buffer[32768];
    // With a 32768-byte buffer the 300000 bytes take at least ten reads, so the pieces have to be
    // joined until Read returns 0.
    for (UINT n; (n = pFile->Read(buffer, sizeof buffer)) > 0;)
        strReceived.append(buffer, n);
    pFile->Close();
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing 300000 bytes.
    EXPECT_TRUE(strReceived == strData);
    // The connection is still in step for another command.
    EXPECT_TRUE(pConnection->Remove("active.tif"));
    pConnection->Close();
}

TEST(FtpConnection, AMaskMayNameAFolder)
{
    CSimulatedScanner scanner;
    scanner.Start();
    scanner.PutFolder("001", "box");
    scanner.PutDocument("001", "box/inner.tif", "x");
    scanner.PutDocument("001", "outer.tif", "y");
    CInternetSession session;
    auto pConnection = session.GetFtpConnection("127.0.0.1", "001", "1001", scanner.Port(), TRUE);
    CFtpFileFind finder(pConnection.get());
    // The part before the slash picks the folder and the rest filters names. The name found comes
    // back without "box/", and outer.tif, one level up, does not match.
    ASSERT_TRUE(finder.FindFile("box/*.tif", 0));
    EXPECT_FALSE(finder.FindNextFile());
    EXPECT_EQ(finder.GetFileName(), "inner.tif");
    // A folder that does not exist makes FindFile itself return FALSE; it does not throw.
    EXPECT_FALSE(finder.FindFile("missing/*.tif", 0));
    ASSERT_TRUE(finder.FindFile(nullptr, 0));  // everything
    // Counting starts at 1 because the last FindNextFile returns FALSE and still delivers an
    // entry. With box and outer.tif the loop body runs once, giving 2; inner.tif is not counted,
    // as the listing does not descend.
    int nEntries = 1;
    while (finder.FindNextFile())
        ++nEntries;
    EXPECT_EQ(nEntries, 2);
}

}  // namespace
}  // namespace kv::test
