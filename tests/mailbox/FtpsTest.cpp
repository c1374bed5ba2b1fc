// Explicit FTPS: the simulated scanner with TLS, a real vsftpd when it is installed, and
// scripted servers that break the handshake. Every case ends in bounded time.
#include "platform/inet/FtpConnection.h"
#include "platform/inet/InternetException.h"
#include "platform/inet/InternetFile.h"
#include "platform/inet/InternetSession.h"
#include "support/scanner/SimulatedScanner.h"
#include "support/scanner/TlsCertificate.h"

#include "FakeFtpServer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

namespace kv::test {
namespace {

using kv::inet::CFtpSecurityOptions;
using kv::inet::EFtpSecurity;

// In milliseconds. It is the default for MakeSession, and the resumption test doubles it to get
// its upper bound of 6 seconds.
constexpr DWORD kTimeout = 3000;

// Copies the file through its stream buffer, in binary so that no byte is changed. A file that
// cannot be opened yields an empty string, not an error, so a missing command log reads as no
// commands.
std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Gives all six options the same value, so one argument scales how long a test may wait. Both the
// options and the security settings are applied before the session is returned, so they are in
// place when a test asks it for a connection.
std::unique_ptr<CInternetSession> MakeSession(const CFtpSecurityOptions& security, DWORD dwTimeout = kTimeout)
{
    auto pSession = std::make_unique<CInternetSession>();
    for (const DWORD dwOption : {2u, 5u, 6u, 7u, 8u, 11u})
        pSession->SetOption(dwOption, dwTimeout);
    pSession->SetFtpSecurity(security);
    return pSession;
}

// The defaults describe a client without a pin that accepts a verified certificate. Tests override
// one argument at a time, so a case differs from the others only in what it names.
CFtpSecurityOptions Options(EFtpSecurity eMode, std::string strPin = {}, bool bAcceptVerified = true)
{
    CFtpSecurityOptions options;
    options.m_eMode = eMode;
    options.m_strPin = std::move(strPin);
    options.m_bAcceptVerified = bAcceptVerified;
    return options;
}

// Reads until Read returns 0. A 300000-byte document needs at least five passes through the
// 65536-byte buffer. An exception from OpenFile or Read goes straight to the caller; Close is then
// skipped and the unique_ptr destroys the file during unwinding.
std::string Download(CFtpConnection& connection, const std::string& strName)
{
    std::unique_ptr<CInternetFile> pFile = connection.OpenFile(strName.c_str());
    std::string strData;
    char buffer[65536];
    while (const UINT nRead = pFile->Read(buffer, sizeof buffer))
        strData.append(buffer, nRead);
    pFile->Close();
    return strData;
}

// What a refused connection left behind. An m_dwError of 0 means that no CInternetException was
// thrown, so a test expecting a failure also fails when the connection succeeds.
struct CFailure {
    DWORD m_dwError = 0;
    std::string m_strText;
    std::string m_strFingerprint;
    std::chrono::milliseconds m_took{};
};

// Tries one passive connection and turns its CInternetException into a value that can be compared.
// A connection that does succeed is dropped at once, since the result is not kept. Other exception
// types pass through and fail the test.
CFailure ConnectFailure(CInternetSession& session, unsigned short nPort, const std::string& strUser = "001",
                        const std::string& strPassword = "1001")
{
    const auto start = std::chrono::steady_clock::now();
    CFailure failure;
    try {
        session.GetFtpConnection("127.0.0.1", strUser.c_str(), strPassword.c_str(), nPort, TRUE);
    } catch (const CInternetException& e) {
        failure.m_dwError = e.m_dwError;
        failure.m_strText = e.what();
        failure.m_strFingerprint = e.m_strFingerprint;
    }
    // Taken after the try block, so the duration is filled in for success and failure alike.
    failure.m_took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    return failure;
}

// A port that was free a moment ago: bound, read and released for the server to take.
unsigned short FreeLoopbackPort()
{
    // The zeroed sin_port asks the kernel to choose a port, and getsockname reads the choice back.
    // The result is in host byte order, ready to be written as text into a configuration file.
    const int nFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(nFd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t nLength = sizeof address;
    ::getsockname(nFd, reinterpret_cast<sockaddr*>(&address), &nLength);
    ::close(nFd);
    return ntohs(address.sin_port);
}

// Forwards one control connection to the server and keeps what the client sent.
class CRecordingProxy {
public:
    // The socket is already listening and m_nPort is set before the thread starts. A client may
    // therefore connect as soon as the constructor returns, even if Run has not reached accept:
    // the connection waits in the backlog.
    explicit CRecordingProxy(unsigned short nServerPort) : m_nServerPort(nServerPort)
    {
        m_nListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = Loopback(0);
        ::bind(m_nListen, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_nListen, 1);
        socklen_t nLength = sizeof address;
        ::getsockname(m_nListen, reinterpret_cast<sockaddr*>(&address), &nLength);
        m_nPort = ntohs(address.sin_port);
        m_thread = std::thread([this] { Run(); });
    }
    // The shutdown wakes a thread still blocked in accept when no client ever came; without it the
    // join would hang. The descriptor is closed only after the join, so its number cannot be
    // reused while the thread still holds it.
    ~CRecordingProxy()
    {
        ::shutdown(m_nListen, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_nListen);
    }
    unsigned short Port() const { return m_nPort; }
    // Once the client has closed its connection: everything it sent.
    const std::string& Finish()
    {
        // The join puts the thread's writes to m_strSent before this read, which is why no lock is
        // needed. Call it only after a client has connected, because accept has no time limit. A
        // client that stays connected but quiet delays the return by up to ten seconds.
        if (m_thread.joinable())
            m_thread.join();
        return m_strSent;
    }

private:
    // Takes the port in host order. Port 0, used for the listener, leaves the choice to the
    // kernel; Run passes the real server port.
    static sockaddr_in Loopback(unsigned short nPort)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(nPort);
        return address;
    }
    // Serves one client and then ends. Only this control connection passes through; passive data
    // connections go directly to the port the server names, so the record holds no file data.
    void Run()
    {
        const int nClient = ::accept(m_nListen, nullptr, nullptr);
        // This is the way out when the destructor shuts the listener down before a client arrives.
        if (nClient < 0)
            return;
        const int nServer = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in server = Loopback(m_nServerPort);
        if (::connect(nServer, reinterpret_cast<const sockaddr*>(&server), sizeof server) == 0) {
            pollfd fds[2] = {{nClient, POLLIN, 0}, {nServer, POLLIN, 0}};
            char buffer[16384];
            // Ends when either side hangs up, or after ten quiet seconds.
            while (::poll(fds, 2, 10000) > 0) {
                // Any event counts, including a hang-up or an error, because recv then returns 0
                // or less and ends the loop. If both sides are ready the client goes first, and
                // the server's bytes are picked up by the next poll.
                const bool bFromClient = fds[0].revents != 0;
                const ssize_t n = ::recv(bFromClient ? nClient : nServer, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                // Only the client's direction is recorded. Server replies are forwarded but kept
                // out, so a search of the record tells what the client itself sent.
                if (bFromClient)
                    m_strSent.append(buffer, static_cast<std::size_t>(n));
                ::send(bFromClient ? nServer : nClient, buffer, static_cast<std::size_t>(n), MSG_NOSIGNAL);
            }
        }
        ::close(nServer);
        ::close(nClient);
    }

    unsigned short m_nServerPort;
    int m_nListen = -1;
    unsigned short m_nPort = 0;
    // Written by the thread and read through Finish after the join.
    std::string m_strSent;
    std::thread m_thread;
};

// A test calls Start or StartTls first, since the scanner does not exist before that. The scanner,
// its command log and the expected document then belong to that one test, and TearDown removes the
// scanner and the log.
class Ftps : public ::testing::Test {
protected:
    // The simulated scanner with mailbox 001 holding "doc.tif"; TLS with m_certificate unless plain.
    void Start(std::vector<std::string> options)
    {
        // Process id and test name together keep test processes running side by side, and tests
        // within one process, from writing to the same log.
        m_log = std::filesystem::temp_directory_path() /
            ("kv-ftps-log-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A log left under the same name would otherwise add old commands to what Commands
        // returns.
        std::filesystem::remove(m_log);
        options.push_back("--command-log=" + m_log.string());
        CScannerOptions scanner;
        scanner.m_faults = std::move(options);
        m_pScanner = std::make_unique<CSimulatedScanner>(scanner);
        m_pScanner->Start();
        // Larger than the 65536-byte buffer in Download, so a transfer spans several reads and a
        // lost or repeated block shows up in the comparison.
        m_strDocument = CSimulatedScanner::Pattern(300000, 7);
        m_pScanner->PutDocument("001", "doc.tif", m_strDocument);
    }
    void StartTls(std::vector<std::string> more = {})
    {
        // The certificate option comes first and the caller's extra options follow it, all handed
        // on to Start.
        std::vector<std::string> options = {"--tls=" + m_certificate.PemPath().string()};
        options.insert(options.end(), more.begin(), more.end());
        Start(options);
    }
    void TearDown() override
    {
        // The scanner goes before its log, so that no running server is left to write the file
        // again after the removal.
        m_pScanner.reset();
        std::filesystem::remove(m_log);
    }
    // Reads the file afresh at every call, so the result reflects the commands logged so far. The
    // tests rely on one command word per line without arguments, as in "AUTH\nPBSZ\n".
    std::string Commands() const { return ReadAll(m_log); }

    // The scanner presents this certificate and the tests pin its fingerprint, so both sides of a
    // comparison come from the same object.
    CTlsCertificate m_certificate;
    std::unique_ptr<CSimulatedScanner> m_pScanner;
    std::filesystem::path m_log;
    std::string m_strDocument;
};

TEST_F(Ftps, LogsInListsAndDownloadsOverTlsPassiveAndActive)
{
    // The server insists on TLS and on data connections that reuse the session, so the listing and
    // both downloads succeed only if the client resumes it.
    StartTls({"--tls-required", "--tls-require-reuse"});
    for (const BOOL bPassive : {TRUE, FALSE}) {
        SCOPED_TRACE(bPassive ? "passive" : "active");
        // With both data modes this makes four runs, each with a new session and login.
        // WhenOffered must end up protected just like Required when the server does offer TLS.
        for (const EFtpSecurity eMode : {EFtpSecurity::Required, EFtpSecurity::WhenOffered}) {
            auto pSession = MakeSession(Options(eMode, m_certificate.Fingerprint()));
            auto pConnection = pSession->GetFtpConnection("127.0.0.1", "001", "1001", m_pScanner->Port(), bPassive);
            EXPECT_TRUE(pConnection->IsProtected());
            EXPECT_EQ(pConnection->PeerFingerprint(), m_certificate.Fingerprint());
            const auto entries = pConnection->ListFiles("*.tif");
            ASSERT_EQ(entries.size(), 1u);
            EXPECT_EQ(Download(*pConnection, "doc.tif"), m_strDocument);
            // A second transfer on the same connection resumes the session again.
            EXPECT_EQ(Download(*pConnection, "doc.tif"), m_strDocument);
            pConnection->Close();
        }
    }
    const std::string strCommands = Commands();
    // The five commands must be adjacent and in this order: the channel is protected, and
    // protection of the data connections is agreed, before the user name is sent. The log holds
    // the commands of all four connections.
    EXPECT_NE(strCommands.find("AUTH\nPBSZ\nPROT\nUSER\nPASS\n"), std::string::npos) << strCommands;
}

TEST_F(Ftps, NoUserNameOrPasswordCrossesTheWireInTheClear)
{
    StartTls({"--tls-required"});
    CRecordingProxy proxy(m_pScanner->Port());
    {
        // The inner block destroys the connection and session before Finish is called, so the
        // proxy sees the hang-up and its thread ends without waiting out the quiet period.
        auto pSession = MakeSession(Options(EFtpSecurity::Required, m_certificate.Fingerprint()));
        auto pConnection = pSession->GetFtpConnection("127.0.0.1", "001", "1001", proxy.Port(), TRUE);
        EXPECT_EQ(Download(*pConnection, "doc.tif"), m_strDocument);
        pConnection->Close();
    }
    const std::string& strSent = proxy.Finish();
    // rfind with position 0 matches only at the start, so this demands that AUTH TLS is the very
    // first thing the client sends.
    EXPECT_EQ(strSent.rfind("AUTH TLS\r\n", 0), 0u);
    // Guards the searches below: AUTH TLS alone is 10 bytes, and in so short a record the clear
    // words would be missing for the wrong reason.
    EXPECT_GT(strSent.size(), 200u);  // the handshake and the protected commands went through it
    for (const char* pszClear : {"1001", "USER", "PASS", "RETR", "doc.tif"})
        EXPECT_EQ(strSent.find(pszClear), std::string::npos) << pszClear;
}

TEST_F(Ftps, PinsOrVerifiesTheCertificateAndNamesWhatItSaw)
{
    StartTls();
    // A second certificate that the server never presents. Its fingerprint plays the pin of a
    // server whose certificate has since changed.
    const CTlsCertificate other;
    struct CCase {
        const char* pszName;
        CFtpSecurityOptions m_options;
        DWORD m_dwError;
    };
    // A pin that does not match gives a different error from a certificate that has no pin and
    // cannot be verified. The last case shows that WhenOffered does not fall back to plain FTP
    // once TLS was offered and the certificate refused.
    const CCase cases[] = {
        {"changed certificate", Options(EFtpSecurity::Required, other.Fingerprint()), ERROR_INTERNET_SEC_INVALID_CERT},
        {"unpinned self-signed", Options(EFtpSecurity::Required), ERROR_INTERNET_INVALID_CA},
        {"unpinned, verification not accepted", Options(EFtpSecurity::WhenOffered, {}, false),
         ERROR_INTERNET_INVALID_CA},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        auto pSession = MakeSession(c.m_options);
        const CFailure failure = ConnectFailure(*pSession, m_pScanner->Port());
        EXPECT_EQ(failure.m_dwError, c.m_dwError);
        // Even a refusal must report the fingerprint the server showed, both as a field and in the
        // text, so that a user can compare it and decide whether to pin it.
        EXPECT_EQ(failure.m_strFingerprint, m_certificate.Fingerprint());
        EXPECT_NE(failure.m_strText.find(m_certificate.Fingerprint()), std::string::npos) << failure.m_strText;
        // With a pin set, the text must name both the expected and the presented fingerprint.
        if (c.m_dwError == ERROR_INTERNET_SEC_INVALID_CERT) {
            EXPECT_NE(failure.m_strText.find(other.Fingerprint()), std::string::npos) << failure.m_strText;
        }
    }
    // The pin may be written in lower case and without colons.
    std::string strPin;
    // Turns a fingerprint such as "AB:CD" into "abcd". The cast to unsigned char is needed because
    // tolower is undefined for negative values.
    for (const char ch : m_certificate.Fingerprint())
        if (ch != ':')
            strPin += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    auto pSession = MakeSession(Options(EFtpSecurity::Required, strPin));
    EXPECT_TRUE(pSession->GetFtpConnection("127.0.0.1", "001", "1001", m_pScanner->Port(), TRUE)->IsProtected());
    // No refused attempt got as far as the login.
    const std::string strCommands = Commands();
    // Equal first and last positions mean that USER occurs at most once in the log. The accepted
    // connection just above accounts for that one, so the three refused ones sent none.
    EXPECT_EQ(strCommands.find("USER"), strCommands.rfind("USER")) << strCommands;
}

TEST_F(Ftps, PlainServerWhenOfferedOrRequiredAndTheDefault)
{
    Start({});
    // Without TLS on the server, WhenOffered must behave as Off does: an unprotected connection,
    // no fingerprint and a working download.
    for (const EFtpSecurity eMode : {EFtpSecurity::Off, EFtpSecurity::WhenOffered}) {
        auto pSession = MakeSession(Options(eMode));
        auto pConnection = pSession->GetFtpConnection("127.0.0.1", "001", "1001", m_pScanner->Port(), TRUE);
        EXPECT_FALSE(pConnection->IsProtected());
        EXPECT_TRUE(pConnection->PeerFingerprint().empty());
        EXPECT_EQ(Download(*pConnection, "doc.tif"), m_strDocument);
    }
    // Nothing set: plain FTP, no FEAT before the login.
    std::filesystem::remove(m_log);
    {
        // Left without SetOption or SetFtpSecurity on purpose, so that the built-in defaults are
        // what is tested.
        CInternetSession session;
        session.GetFtpConnection("127.0.0.1", "001", "1001", m_pScanner->Port(), TRUE)->Close();
        EXPECT_EQ(Commands().rfind("USER\n", 0), 0u) << Commands();
    }
    // Clears the earlier logins, so the exact comparison below sees one attempt only. This relies
    // on the scanner creating the log again when it next writes to it.
    std::filesystem::remove(m_log);
    auto pSession = MakeSession(Options(EFtpSecurity::Required));
    const CFailure failure = ConnectFailure(*pSession, m_pScanner->Port());
    EXPECT_EQ(failure.m_dwError, ERROR_FTP_TLS_NOT_OFFERED);
    // The whole log is a single AUTH: after the refusal the client gives up without sending a user
    // name.
    EXPECT_EQ(Commands(), "AUTH\n");
}

TEST_F(Ftps, DataConnectionThatCannotResumeFailsInsteadOfHanging)
{
    // The server demands session reuse but does not allow it. The login on the control connection
    // can still succeed; the trouble starts with the first data connection.
    StartTls({"--tls-required", "--tls-require-reuse", "--tls-no-resumption"});
    auto pSession = MakeSession(Options(EFtpSecurity::Required, m_certificate.Fingerprint()));
    // Kept outside the try block, so a failed login fails the test instead of passing as the
    // expected data error.
    auto pConnection = pSession->GetFtpConnection("127.0.0.1", "001", "1001", m_pScanner->Port(), TRUE);
    const auto start = std::chrono::steady_clock::now();
    DWORD dwError = 0;
    try {
        Download(*pConnection, "doc.tif");
    } catch (const CInternetException& e) {
        dwError = e.m_dwError;
    }
    // Any error will do, since the point is that the transfer ends. The next check limits it to 6
    // seconds, twice the time-out.
    EXPECT_NE(dwError, 0u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2 * kTimeout));
}

TEST(FtpsHandshake, BrokenOrPlainTextHandshakeEndsInBoundedTime)
{
    using Step = CFakeFtpServer::Step;
    // A step pairs the command it answers with the reply to send. The greeting has an empty
    // command, because an FTP server speaks first.
    struct CCase {
        const char* pszName;
        std::vector<Step> m_steps;
        DWORD m_dwError;
    };
    // After a 234 reply the client expects TLS, so plain text and a hang-up are both channel
    // errors, while silence is a time-out. A 502 to AUTH means TLS was not offered, which Required
    // turns into a failure.
    const CCase cases[] = {
        {"plain text after the go-ahead",
         {{"", "220 ready\r\n"}, {"AUTH", "234 go ahead\r\n220 still plain\r\n"}},
         ERROR_INTERNET_SECURITY_CHANNEL_ERROR},
        {"hangs up in the handshake",
         {{"", "220 ready\r\n"}, {"AUTH", "234 go ahead\r\n"}, {"", "<CLOSE>"}},
         ERROR_INTERNET_SECURITY_CHANNEL_ERROR},
        {"silent in the handshake", {{"", "220 ready\r\n"}, {"AUTH", "234 go ahead\r\n"}}, ERROR_INTERNET_TIMEOUT},
        {"refuses AUTH TLS", {{"", "220 ready\r\n"}, {"AUTH", "502 no\r\n"}}, ERROR_FTP_TLS_NOT_OFFERED},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        CFakeFtpServer server(c.m_steps);
        // One second per wait instead of the default three keeps the silent case short and well
        // below the 3000 ms limit checked below.
        auto pSession = MakeSession(Options(EFtpSecurity::Required), 1000);
        const CFailure failure = ConnectFailure(*pSession, server.Port());
        EXPECT_EQ(failure.m_dwError, c.m_dwError) << failure.m_strText;
        EXPECT_LT(failure.m_took, std::chrono::milliseconds(3000));
    }
}

// vsftpd with TLS and its default require_ssl_reuse=YES, anonymous, on a loopback port.
TEST_F(Ftps, RealVsftpdWithSessionReuseRequired)
{
    const std::filesystem::path vsftpd = "/usr/sbin/vsftpd";
    // Checked before anything is created, so a skip leaves no folder behind.
    if (!std::filesystem::exists(vsftpd))
        GTEST_SKIP() << "vsftpd is not installed";
    // mkdtemp replaces the six X characters in place, so it needs a writable string. The path is
    // copied into folder only afterwards, when it holds the real name.
    std::string strTemplate = (std::filesystem::temp_directory_path() / "kv-vsftpd-XXXXXX").string();
    ASSERT_NE(::mkdtemp(strTemplate.data()), nullptr);
    const std::filesystem::path folder = strTemplate;
    std::filesystem::create_directories(folder / "anon");
    std::filesystem::create_directories(folder / "empty");
    std::filesystem::permissions(folder / "anon", std::filesystem::perms(0755));
    const std::string strDocument = CSimulatedScanner::Pattern(200000, 3);
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the server starts. The configuration below is written the same way.
    std::ofstream(folder / "anon" / "doc.tif", std::ios::binary) << strDocument;
    const unsigned short nPort = FreeLoopbackPort();
    std::ofstream(folder / "vsftpd.conf")
        << "listen=YES\nlisten_address=127.0.0.1\nlisten_port=" << nPort << "\nbackground=NO\n"
        << "run_as_launching_user=YES\nanonymous_enable=YES\nlocal_enable=NO\nno_anon_password=YES\n"
        << "anon_root=" << (folder / "anon").string() << "\nsecure_chroot_dir=" << (folder / "empty").string()
        << "\nwrite_enable=NO\nssl_enable=YES\nallow_anon_ssl=YES\nforce_anon_logins_ssl=YES\n"
        << "force_anon_data_ssl=YES\nrsa_cert_file=" << m_certificate.PemPath().string()
        << "\npasv_enable=YES\nseccomp_sandbox=NO\nxferlog_enable=NO\nvsftpd_log_file=/dev/null\n";
    // The configuration says background=NO, so the process forked here stays the listening server
    // and its pid can be signalled and waited for.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // A group of its own, away from the test's output: the server is stopped as a group.
        ::setsid();
        // Only system calls follow in the child, and _exit ends it if execl fails, so it never
        // returns into the test framework. The parent then sees refused connections and finally
        // skips.
        const int nNull = ::open("/dev/null", O_RDWR);
        ::dup2(nNull, 0);
        ::dup2(nNull, 1);
        ::dup2(nNull, 2);
        ::execl(vsftpd.c_str(), "vsftpd", (folder / "vsftpd.conf").c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(pid, 0);
    std::string strDownloaded;
    DWORD dwError = 0;
    // The server needs a moment before it listens. Only a refused connection is retried, with 100
    // ms between tries, so the pauses add up to 5 seconds at most. The loop ends once a download
    // has delivered data.
    for (int nTry = 0; nTry < 50 && strDownloaded.empty(); ++nTry) {
        // Clears the error of the previous try, so a success after a few refusals ends with 0.
        dwError = 0;
        try {
            auto pSession = MakeSession(Options(EFtpSecurity::Required, m_certificate.Fingerprint()));
            auto pConnection = pSession->GetFtpConnection("127.0.0.1", "anonymous", "x", nPort, TRUE);
            EXPECT_TRUE(pConnection->IsProtected());
            EXPECT_EQ(pConnection->ListFiles("*.tif").size(), 1u);
            strDownloaded = Download(*pConnection, "doc.tif");
            // If this second download throws, strDownloaded is already filled but dwError is set,
            // and the check after the loop still fails the test.
            EXPECT_EQ(Download(*pConnection, "doc.tif"), strDownloaded);
        } catch (const CInternetException& e) {
            dwError = e.m_dwError;
            // Any error other than a refused connection is a real result and is kept for the check
            // below.
            if (dwError != ERROR_INTERNET_CANNOT_CONNECT)
                break;
            ::usleep(100000);
        }
    }
    ::kill(-pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    // Removal comes after the server's group was signalled and the server itself waited for. The
    // error_code overload keeps a cleanup problem from throwing and hiding the test's result.
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    // Skips only if the last try was still refused. Any other failure reaches the checks below.
    if (strDownloaded.empty() && dwError == ERROR_INTERNET_CANNOT_CONNECT)
        GTEST_SKIP() << "vsftpd did not start";
    EXPECT_EQ(dwError, 0u);
    EXPECT_EQ(strDownloaded, strDocument);
}

}  // namespace
}  // namespace kv::test
