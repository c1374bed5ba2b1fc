// Download throughput of the mailbox client against curl from the same simulated scanner, and
// the time to list a mailbox of 10,000 documents. Prints its figures; the last line is
// "ratio ftp_download_vs_curl R" (client throughput over curl's; best of several rounds each),
// followed by the same download over explicit TLS against `curl --ssl-reqd` with the cipher
// suite our client's OpenSSL prefers (TLS 1.3, TLS_AES_256_GCM_SHA384): "ratio
// ftps_download_vs_curl R".
#include "mailbox/FtpClient.h"
#include "platform/MessageBox.h"
#include "support/scanner/SimulatedScanner.h"
#include "support/scanner/TlsCertificate.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kUser = "001";
constexpr const char* kPassword = "1001";
constexpr std::size_t kDocumentSize = 256u * 1024 * 1024;
constexpr int kRounds = 7;
constexpr int kListingCount = 10000;

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

void WriteLargeDocument(const std::filesystem::path& path)
{
    const std::string strBlock = kv::test::CSimulatedScanner::Pattern(8u * 1024 * 1024, 11);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (std::size_t nDone = 0; nDone < kDocumentSize; nDone += strBlock.size())
        out.write(strBlock.data(), static_cast<std::streamsize>(std::min(strBlock.size(), kDocumentSize - nDone)));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

// Seconds for one curl download to /dev/null; negative on failure.
double TimeCurl(const std::string& strUser, const std::string& strPassword, unsigned short nPort,
                const std::string& strName, bool bTls = false)
{
    const std::string strUrl =
        "ftp://" + strUser + ":" + strPassword + "@127.0.0.1:" + std::to_string(nPort) + "/" + strName;
    std::vector<std::string> args = {"/usr/bin/curl", "-s", "-S", "-o", "/dev/null"};
    if (bTls) {
        // The self-signed loopback certificate is not checked here; the cipher suite is fixed.
        for (const char* pszArg : {"--ssl-reqd", "-k", "--tlsv1.3", "--tls13-ciphers", "TLS_AES_256_GCM_SHA384"})
            args.emplace_back(pszArg);
    }
    args.push_back(strUrl);
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const Clock::time_point start = Clock::now();
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1.0;
    int nStatus = 0;
    ::waitpid(pid, &nStatus, 0);
    const Clock::time_point end = Clock::now();
    return WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0 ? Seconds(end - start) : -1.0;
}

// Seconds for OpenFile, Read in 32768-byte pieces, CloseFile; negative on failure or a short file.
double TimeClient(CFtpClient& client, const std::string& strName)
{
    std::vector<char> buffer(32768);
    client.SetCurrentFileName(strName);
    const Clock::time_point start = Clock::now();
    if (!client.OpenFile()) {
        client.CloseFile();
        return -1.0;
    }
    std::size_t nTotal = 0;
    for (;;) {
        DWORD dwRead = 0;
        if (!client.Read(buffer.data(), static_cast<DWORD>(buffer.size()), &dwRead)) {
            client.CloseFile();
            return -1.0;
        }
        if (dwRead == 0)
            break;
        nTotal += dwRead;
    }
    client.CloseFile();
    const Clock::time_point end = Clock::now();
    return nTotal == kDocumentSize ? Seconds(end - start) : -1.0;
}

double TimeListing(CFtpClient& client, int& nEntries)
{
    nEntries = 0;
    const Clock::time_point start = Clock::now();
    if (client.FindFirst()) {
        BOOL bMore = TRUE;
        while (bMore) {
            bMore = client.FindStep();
            if (!client.IsDirectory()) {
                const std::string strRow = client.GetFileName() + client.GetFileTimeText() + client.GetFileSizeText();
                nEntries += strRow.empty() ? 0 : 1;
            }
        }
    }
    client.FindEnd();
    return Seconds(Clock::now() - start);
}

// vsftpd with TLS (its default require_ssl_reuse=YES) serving one anonymous folder on a
// loopback port, as a group of its own; stopped by the destructor.
class CVsftpd {
public:
    CVsftpd(const std::filesystem::path& folder, const std::filesystem::path& pem, unsigned short nPort)
    {
        std::filesystem::create_directories(folder / "empty");
        std::ofstream(folder / "vsftpd.conf")
            << "listen=YES\nlisten_address=127.0.0.1\nlisten_port=" << nPort << "\nbackground=NO\n"
            << "run_as_launching_user=YES\nanonymous_enable=YES\nlocal_enable=NO\nno_anon_password=YES\n"
            << "anon_root=" << (folder / "anon").string() << "\nsecure_chroot_dir=" << (folder / "empty").string()
            << "\nwrite_enable=NO\nssl_enable=YES\nallow_anon_ssl=YES\nforce_anon_logins_ssl=YES\n"
            << "force_anon_data_ssl=YES\nrsa_cert_file=" << pem.string()
            << "\npasv_enable=YES\nseccomp_sandbox=NO\nxferlog_enable=NO\nvsftpd_log_file=/dev/null\n";
        m_pid = ::fork();
        if (m_pid == 0) {
            ::setsid();
            const int nNull = ::open("/dev/null", O_RDWR);
            ::dup2(nNull, 0);
            ::dup2(nNull, 1);
            ::dup2(nNull, 2);
            ::execl("/usr/sbin/vsftpd", "vsftpd", (folder / "vsftpd.conf").c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::usleep(300000);
    }
    ~CVsftpd()
    {
        if (m_pid > 0) {
            ::kill(-m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    CVsftpd(const CVsftpd&) = delete;
    CVsftpd& operator=(const CVsftpd&) = delete;

private:
    pid_t m_pid = -1;
};

unsigned short FreeLoopbackPort()
{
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

// The same download over explicit TLS from vsftpd (a C server, so that the server is not what
// is measured): the client pinned to the server's certificate.
int RunTls(const std::filesystem::path& folder)
{
    if (!std::filesystem::exists("/usr/sbin/vsftpd")) {
        std::printf("ratio ftps_download_vs_curl skipped: vsftpd is not installed\n");
        return 0;
    }
    const kv::test::CTlsCertificate certificate;
    std::filesystem::create_directories(folder / "anon");
    std::filesystem::permissions(folder / "anon", std::filesystem::perms(0755));
    const std::string strName = "large.tif";
    WriteLargeDocument(folder / "anon" / strName);
    const unsigned short nPort = FreeLoopbackPort();
    const CVsftpd server(folder, certificate.PemPath(), nPort);

    CFtpClient client;
    client.SetServer("127.0.0.1");
    client.SetPort(nPort);
    client.SetUserName("anonymous");
    client.SetPassword("bench");
    kv::inet::CFtpSecurityOptions security;
    security.m_eMode = kv::inet::EFtpSecurity::Required;
    security.m_strPin = certificate.Fingerprint();
    client.SetFtpSecurity(security);

    double dBestCurl = 1e30, dBestClient = 1e30;
    for (int nRound = 0; nRound < kRounds; ++nRound) {
        const double dCurl = TimeCurl("anonymous", "bench", nPort, strName, true);
        const double dClient = TimeClient(client, strName);
        if (dCurl <= 0 || dClient <= 0) {
            std::fprintf(stderr, "TLS download failed (curl %.3f s, client %.3f s)\n", dCurl, dClient);
            return 1;
        }
        std::printf("TLS round %d: curl %.3f s, client %.3f s\n", nRound + 1, dCurl, dClient);
        dBestCurl = std::min(dBestCurl, dCurl);
        dBestClient = std::min(dBestClient, dClient);
    }
    const double dMiB = static_cast<double>(kDocumentSize) / (1024.0 * 1024.0);
    std::printf("download 256 MiB over TLS (vsftpd): curl %.1f MiB/s, client %.1f MiB/s\n", dMiB / dBestCurl,
                dMiB / dBestClient);
    std::printf("ratio ftps_download_vs_curl %.3f\n", dBestCurl / dBestClient);
    return 0;
}

}  // namespace

int Run()
{
    CMessageBoxRecorder messages;  // failures are counted, never shown
    kv::test::CScannerOptions options;
    options.m_mailboxes = {{kUser, kPassword}, {"002", "2002"}};
    kv::test::CSimulatedScanner scanner(options);
    scanner.Start();

    const std::string strName = "large.tif";
    WriteLargeDocument(scanner.Mailbox(kUser) / strName);

    CFtpClient client;
    client.SetServer("127.0.0.1");
    client.SetPort(scanner.Port());
    client.SetUserName(kUser);
    client.SetPassword(kPassword);

    double dBestCurl = 1e30, dBestClient = 1e30;
    for (int nRound = 0; nRound < kRounds; ++nRound) {
        const double dCurl = TimeCurl(kUser, kPassword, scanner.Port(), strName);
        const double dClient = TimeClient(client, strName);
        if (dCurl <= 0 || dClient <= 0) {
            std::fprintf(stderr, "download failed (curl %.3f s, client %.3f s)\n", dCurl, dClient);
            return 1;
        }
        std::printf("round %d: curl %.3f s, client %.3f s\n", nRound + 1, dCurl, dClient);
        dBestCurl = std::min(dBestCurl, dCurl);
        dBestClient = std::min(dBestClient, dClient);
    }
    const double dMiB = static_cast<double>(kDocumentSize) / (1024.0 * 1024.0);
    std::printf("download 256 MiB: curl %.1f MiB/s, client %.1f MiB/s\n", dMiB / dBestCurl, dMiB / dBestClient);

    // A mailbox of 10,000 documents.
    client.SetUserName("002");
    client.SetPassword("bench002");
    for (int i = 0; i < kListingCount; ++i) {
        char szName[32];
        std::snprintf(szName, sizeof szName, "scan%05d.tif", i);
        std::ofstream(scanner.Mailbox("002") / szName) << "page";
    }
    double dBestListing = 1e30;
    int nEntries = 0;
    for (int nRound = 0; nRound < kRounds; ++nRound)
        dBestListing = std::min(dBestListing, TimeListing(client, nEntries));
    std::printf("list %d documents: %.1f ms (%d entries read)\n", kListingCount, dBestListing * 1000.0, nEntries);
    if (nEntries != kListingCount || !messages.Calls().empty()) {
        std::fprintf(stderr, "listing failed\n");
        return 1;
    }

    std::printf("ratio ftp_download_vs_curl %.3f\n", dBestCurl / dBestClient);
    return RunTls(scanner.Root() / "vsftpd");
}

int main()
{
    try {
        return Run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "benchmark failed: %s\n", e.what());
        return 1;
    }
}
