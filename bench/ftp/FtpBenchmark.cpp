// Download throughput of the mailbox client against curl from the same simulated scanner, and
// the time to list a mailbox of 10,000 documents. Prints its figures; the last line is
// "ratio ftp_download_vs_curl R" (client throughput over curl's; best of several rounds each).
#include "mailbox/FtpClient.h"
#include "platform/MessageBox.h"
#include "tests/support/scanner/SimulatedScanner.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kUser = "001";
constexpr const char* kPassword = "bench001";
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
double TimeCurl(const kv::test::CSimulatedScanner& scanner, const std::string& strName)
{
    const std::string strUrl = "ftp://" + std::string(kUser) + ":" + kPassword + "@127.0.0.1:" +
                               std::to_string(scanner.Port()) + "/" + strName;
    std::vector<std::string> args = {"/usr/bin/curl", "-s", "-S", "-o", "/dev/null", strUrl};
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
                const std::string strRow =
                    client.GetFileName() + client.GetFileTimeText() + client.GetFileSizeText();
                nEntries += strRow.empty() ? 0 : 1;
            }
        }
    }
    client.FindEnd();
    return Seconds(Clock::now() - start);
}

}  // namespace

int Run()
{
    CMessageBoxRecorder messages;  // failures are counted, never shown
    kv::test::CScannerOptions options;
    options.m_mailboxes = {{kUser, kPassword}, {"002", "bench002"}};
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
        const double dCurl = TimeCurl(scanner, strName);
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
    return 0;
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
