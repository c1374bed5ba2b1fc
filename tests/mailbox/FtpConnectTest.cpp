// Connecting to the simulated scanner: trial connections, the notified attempt, time-outs and
// cancellation; the error report and what each operation answers when the login is refused.
#include "platform/MessageBox.h"
#include "platform/inet/WinInetDefs.h"

#include "NotifyQueue.h"
#include "ScannerClientTest.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

namespace kv::test {
namespace {

// Runs a client against a simulated scanner and checks, after an attempt, the answer, what the
// client still holds and which message boxes were recorded. Connect with a null window is a trial
// that reports its outcome through its return value and keeps nothing. Connect with a queue only
// starts the attempt: the outcome arrives as a posted message, and Disconnect then ends the thread
// and the connection. The client keeps its server, port, password and time-out between calls, so a
// test that loops over cases sets them again and clears the recorded messages on each pass.
constexpr UINT WM_CONNECT_DONE = 0x401;

// A loopback port that nothing listens on.
unsigned short ClosedPort()
{
    // The port is bound but never put into listening state, so a connection to it is refused. The
    // order matters: bind picks the port, getsockname reads it back, and only then is the socket
    // closed.
    const int nFd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroing leaves sin_port at 0, which asks the system to pick a free port.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(nFd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // getsockname reads this as the buffer size and overwrites it with the length used, so it must
    // be set before the call.
    socklen_t nLength = sizeof address;
    ::getsockname(nFd, reinterpret_cast<sockaddr*>(&address), &nLength);
    ::close(nFd);
    // sin_port is in network byte order. Without the swap a little-endian machine would return
    // port 5000 (0x1388) as 34835 (0x8813).
    return ntohs(address.sin_port);
}

class FtpConnect : public CScannerClientTest { };

TEST_F(FtpConnect, TrialWithTheRightPasswordSucceedsAndHoldsNothing)
{
    StartScanner();
    EXPECT_TRUE(m_client.Connect(nullptr, 0));
    EXPECT_FALSE(m_client.IsConnected());
    EXPECT_FALSE(m_client.HasSession());
    // Success is silent; only failures of a trial show a box.
    EXPECT_TRUE(m_messages.Calls().empty());
}

TEST_F(FtpConnect, TrialFailuresShowOneMessageAndHoldNothing)
{
    StartScanner();
    // Each row spoils one part of a working set-up (password, host or port), so the message can be
    // traced to that part.
    struct Case {
        const char* pszName;
        std::string strServer;
        unsigned short nPort;
        std::string strPassword;
        std::string strMessage;
    };
    // The list is built after StartScanner because it reads the running scanner's port. Names
    // under .invalid are reserved and never resolve, which makes the second row independent of the
    // network.
    const std::vector<Case> cases = {
        {"wrong password", "127.0.0.1", Scanner().Port(), "wrong",
         "The server did not accept the user name or password."},
        {"unknown host", "no-such-scanner.invalid", Scanner().Port(), kPassword, "The server name could not be found."},
        {"closed port", "127.0.0.1", ClosedPort(), kPassword, "No connection could be made to the server."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        m_messages.Clear();
        // All three settings are written on every pass, since the client would otherwise carry the
        // wrong password of the first row into the next ones.
        m_client.SetServer(c.strServer);
        m_client.SetPort(c.nPort);
        m_client.SetPassword(c.strPassword);
        EXPECT_FALSE(m_client.Connect(nullptr, 0));
        EXPECT_FALSE(m_client.IsConnected());
        EXPECT_FALSE(m_client.HasSession());
        EXPECT_EQ(MessageTexts(), std::vector<std::string>{c.strMessage});
        // This has to stop the test on a mismatch, because the lines below index the first call.
        ASSERT_EQ(m_messages.Calls().size(), 1u);
        // The mask leaves only the icon bits, so the choice of buttons does not matter here.
        EXPECT_EQ(m_messages.Calls()[0].uType & MB_ICONMASK, MB_ICONSTOP);
        EXPECT_EQ(m_messages.Calls()[0].strCaption, "Korvel 7020K");
        EXPECT_EQ(m_messages.Calls()[0].hWnd, nullptr);
    }
}

TEST_F(FtpConnect, ReportFtpErrorChoosesItsTextByTheErrorNumber)
{
    // Its address serves as a distinct non-null window handle. The test only compares it, so no
    // real window is needed.
    int nOwner = 0;
    struct Case {
        DWORD dwError;
        std::string strOwnText;
        HWND hWnd;
        const char* pszShown;  // null: nothing shown
    };
    // A reset connection has a fixed text even when the exception carries its own, while an
    // extended error shows the server's own words. A number without a text of its own falls back
    // to the number itself, as 12345 does.
    const std::vector<Case> cases = {
        {0, "", nullptr, nullptr},
        {ERROR_INTERNET_CONNECTION_RESET, "the peer reset it", nullptr, "Connection to Server was cut."},
        {ERROR_INTERNET_EXTENDED_ERROR, "550 Permission denied.", &nOwner, "550 Permission denied."},
        {ERROR_INTERNET_INCORRECT_PASSWORD, "", nullptr, "The server did not accept the user name or password."},
        {12345, "", &nOwner, "FTP Error : 12345."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dwError);
        m_messages.Clear();
        // The error is built by hand, so this test needs neither a scanner nor a connection.
        kv::ui::ShowMailboxError(CFtpClient::FtpError(CInternetException(c.dwError, c.strOwnText)), c.hWnd);
        if (c.pszShown == nullptr) {
            EXPECT_TRUE(m_messages.Calls().empty());
            continue;
        }
        ASSERT_EQ(m_messages.Calls().size(), 1u);
        EXPECT_EQ(m_messages.Calls()[0].strText, c.pszShown);
        EXPECT_EQ(m_messages.Calls()[0].hWnd, c.hWnd);
        EXPECT_EQ(m_messages.Calls()[0].uType & MB_ICONMASK, MB_ICONSTOP);
    }
}

TEST_F(FtpConnect, EveryOperationOnARefusedLoginShowsOneMessageAndAnswersFailure)
{
    StartScanner();
    // The document exists, so a failure below can only come from the login and not from a missing
    // file.
    Scanner().PutPatternDocument(kUser, "a.tif", 1000);
    m_client.SetPassword("wrong");
    m_client.SetCurrentFileName("a.tif");
    const std::vector<std::string> refused = {"The server did not accept the user name or password."};

    EXPECT_FALSE(m_client.FindFirst());
    EXPECT_EQ(MessageTexts(), refused);
    // FindEnd answers TRUE even though FindFirst failed, and no session is left after it.
    EXPECT_TRUE(m_client.FindEnd());
    EXPECT_FALSE(m_client.HasSession());
    m_messages.Clear();
    EXPECT_EQ(m_client.GetFileLength(), 0u);  // no "not found" on top
    EXPECT_EQ(MessageTexts(), refused);
    m_messages.Clear();
    EXPECT_FALSE(m_client.Remove("a.tif"));
    EXPECT_EQ(MessageTexts(), refused);
    EXPECT_FALSE(m_client.HasSession());
    m_messages.Clear();
    EXPECT_FALSE(m_client.OpenFile());
    EXPECT_EQ(MessageTexts(), refused);
    // No file was opened, so the answer is FALSE, yet the client must hold no connection or
    // session afterwards.
    EXPECT_FALSE(m_client.CloseFile());
    EXPECT_FALSE(m_client.IsConnected());
    EXPECT_FALSE(m_client.HasSession());
    EXPECT_TRUE(std::filesystem::exists(Scanner().Mailbox(kUser) / "a.tif"));
}

TEST_F(FtpConnect, DottedAddressesWithLeadingZerosAreRewritten)
{
    // Many address parsers take a leading zero as octal and would read 010 as 8, so the numbers
    // are rewritten in plain decimal.
    EXPECT_EQ(CFtpClient::ServerText("010.000.000.005"), "10.0.0.5");
    EXPECT_EQ(CFtpClient::ServerText("192.168.001.020"), "192.168.1.20");
    // Blanks before a number are skipped and whatever follows the fourth number is dropped.
    EXPECT_EQ(CFtpClient::ServerText(" 10. 1.2.3 trailing"), "10.1.2.3");
    EXPECT_EQ(CFtpClient::ServerText("1.2.3.4abc"), "1.2.3.4");
    EXPECT_EQ(CFtpClient::ServerText("scanner.example"), "scanner.example");
    // Text is rewritten only when four usable numbers are found. Three numbers, a number too large
    // to hold, a host name or an IPv6 address come back unchanged.
    EXPECT_EQ(CFtpClient::ServerText("1.2.3"), "1.2.3");
    EXPECT_EQ(CFtpClient::ServerText("1.2.3.99999999999999"), "1.2.3.99999999999999");
    EXPECT_EQ(CFtpClient::ServerText("::1"), "::1");

    StartScanner();
    // The same rewriting has to take place on the way to a real connection, not just in the
    // helper.
    m_client.SetServer("127.000.000.001");
    EXPECT_TRUE(m_client.Connect(nullptr, 0));
}

TEST_F(FtpConnect, ReachesAnIpv6Literal)
{
    CScannerOptions options;
    options.m_strHost = "::1";
    // On a machine without an IPv6 loopback the scanner cannot start and throws; that skips the
    // test instead of failing it.
    try {
        StartScanner(options);
    } catch (const std::exception&) {
        GTEST_SKIP() << "no IPv6 loopback here";
    }
    EXPECT_TRUE(m_client.Connect(nullptr, 0));
    // The bracketed form must reach the same host as the bare one.
    m_client.SetServer("[::1]");
    EXPECT_TRUE(m_client.Connect(nullptr, 0));
    // The mailbox is empty, so the answer is 0. The "not found" text below shows that the listing
    // did arrive, since a failed data connection would have given another message.
    EXPECT_EQ(m_client.GetFileLength(), 0u);  // and a listing over an IPv6 data connection
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"The file could not be found."});
}

TEST_F(FtpConnect, SilentServerEndsWithinTheTimeOutAndHoldsNothing)
{
    // The two faults silence the server at different stages: one once it has greeted the client,
    // the other before it has said anything.
    for (const char* pszFault : {"--mute-after-greeting", "--mute-before-greeting"}) {
        SCOPED_TRACE(pszFault);
        m_messages.Clear();
        CScannerOptions options;
        options.m_faults = {pszFault};
        StartScanner(options);
        m_client.SetTimeout(300);
        // ConnectStart waits for the outcome itself, so when it returns the thread must be gone
        // too.
        EXPECT_FALSE(m_client.ConnectStart());
        EXPECT_FALSE(m_client.IsConnected());
        EXPECT_FALSE(m_client.HasConnectThread());
        // Either the wait ran out first or the client's own time-out came first: one message.
        const auto texts = MessageTexts();
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_TRUE(texts[0] == "Failed to connect to 127.0.0.1." || texts[0] == "The server did not answer in time.")
            << texts[0];
    }
}

TEST_F(FtpConnect, ATimeOutOfZeroIsNoLimit)
{
    // 0 once made the connect wait end at once: now it waits, and every operation works.
    StartScanner();
    m_client.SetTimeout(0);
    // At 32768 bytes a read, 100000 bytes need at least four reads, so the missing limit is also
    // tried across several waits for data.
    Scanner().PutPatternDocument(kUser, "zero.tif", 100000);
    EXPECT_TRUE(m_client.Connect(nullptr, 0));
    EXPECT_EQ(ListRows().size(), 1u);
    m_client.SetCurrentFileName("zero.tif");
    EXPECT_EQ(m_client.GetFileLength(), 100000u);
    ASSERT_TRUE(m_client.OpenFile());
    std::vector<char> buffer(32768);
    std::size_t nTotal = 0;
    DWORD dwRead = 0;
    // The loop ends on a failed read as well as at the end of the file; the byte total below tells
    // the two apart.
    while (m_client.Read(buffer.data(), static_cast<DWORD>(buffer.size()), &dwRead) && dwRead > 0)
        nTotal += dwRead;
    EXPECT_TRUE(m_client.CloseFile());
    EXPECT_EQ(nTotal, 100000u);
    EXPECT_TRUE(m_client.Remove("zero.tif"));
    EXPECT_TRUE(m_messages.Calls().empty());
}

TEST_F(FtpConnect, NotifiedAttemptPostsZeroAndKeepsTheConnection)
{
    StartScanner();
    CNotifyQueue queue;
    // TRUE means only that the attempt was started. Its result is in the posted message, where
    // wParam is 0 for success.
    EXPECT_TRUE(m_client.Connect(&queue, WM_CONNECT_DONE));
    const auto message = queue.Take();
    ASSERT_TRUE(message);
    EXPECT_EQ(message->nMsg, WM_CONNECT_DONE);
    EXPECT_EQ(message->wParam, 0u);
    EXPECT_EQ(message->lParam, 0);
    EXPECT_TRUE(m_client.Disconnect());
    EXPECT_FALSE(m_client.IsConnected());
    EXPECT_FALSE(m_client.HasSession());
    EXPECT_TRUE(m_messages.Calls().empty());
}

TEST_F(FtpConnect, NotifiedWrongPasswordReportsThenPostsTheErrorNumber)
{
    StartScanner();
    m_client.SetPassword("wrong");
    CNotifyQueue queue;
    // The start succeeds although the login will be refused; the refusal shows up in wParam.
    EXPECT_TRUE(m_client.Connect(&queue, WM_CONNECT_DONE));
    const auto message = queue.Take();
    ASSERT_TRUE(message);
    EXPECT_EQ(message->wParam, ERROR_INTERNET_INCORRECT_PASSWORD);
    // The thread shows nothing: the waiting side, once the thread has ended, shows its failure.
    EXPECT_TRUE(m_messages.Calls().empty());
    // Disconnect waits for the thread to end, so LastError can be read afterwards without a race.
    // The error outlives the disconnect.
    m_client.Disconnect();
    EXPECT_EQ(m_client.LastError().m_condition, EMailboxCondition::Internet);
    EXPECT_EQ(m_client.LastError().m_dwError, ERROR_INTERNET_INCORRECT_PASSWORD);
    kv::ui::ShowMailboxError(m_client.LastError(), queue.GetSafeHwnd());
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"The server did not accept the user name or password."});
    ASSERT_EQ(m_messages.Calls().size(), 1u);
    EXPECT_EQ(m_messages.Calls()[0].hWnd, queue.GetSafeHwnd());  // owned by the notified window
    // A second Disconnect with nothing left to end is allowed.
    m_client.Disconnect();
    EXPECT_FALSE(m_client.IsConnected());
}

TEST_F(FtpConnect, DisconnectCancelsAnAttemptInProgress)
{
    CScannerOptions options;
    options.m_faults = {"--mute-after-greeting"};
    StartScanner(options);
    // The time-out is long enough that it cannot end the attempt before Disconnect does.
    m_client.SetTimeout(60000);
    CNotifyQueue queue;
    EXPECT_TRUE(m_client.Connect(&queue, WM_CONNECT_DONE));
    EXPECT_TRUE(m_client.Disconnect());
    EXPECT_FALSE(m_client.HasConnectThread());
    EXPECT_FALSE(m_client.IsConnected());
    EXPECT_FALSE(m_client.HasSession());
    // Cancelled, not timed out: posted as 12017 and never reported.
    const auto message = queue.Take(std::chrono::milliseconds(0));
    // A wait of zero is enough: Disconnect returns after the thread has ended, so its message is
    // already queued.
    ASSERT_TRUE(message);
    EXPECT_EQ(message->wParam, ERROR_INTERNET_OPERATION_CANCELLED);
    EXPECT_TRUE(m_messages.Calls().empty());
}

TEST_F(FtpConnect, DestroyingTheClientDuringAnAttemptCancelsIt)
{
    CScannerOptions options;
    options.m_faults = {"--mute-after-greeting"};
    StartScanner(options);
    // The queue is declared outside the block so that it outlives the client, whose destructor
    // still causes a message to be posted to it.
    CNotifyQueue queue;
    {
        // A local client is used so that the closing brace runs its destructor in mid-attempt. It
        // needs its own settings, as the fixture prepares only m_client.
        CFtpClient client;
        client.SetServer("127.0.0.1");
        client.SetPort(Scanner().Port());
        client.SetUserName(kUser);
        client.SetTimeout(60000);
        EXPECT_TRUE(client.Connect(&queue, WM_CONNECT_DONE));
    }
    const auto message = queue.Take(std::chrono::milliseconds(0));
    // The message must already be there, which shows that the destructor waited for the thread
    // instead of leaving it running.
    ASSERT_TRUE(message);
    EXPECT_EQ(message->wParam, ERROR_INTERNET_OPERATION_CANCELLED);
}

}  // namespace
}  // namespace kv::test
