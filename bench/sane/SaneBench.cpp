// SANE acquisition speed: the 50-page mixed document of bench_acquire (Group 3 fax, JPEG
// colour, uncompressed grey pages) acquired by Debian's scanimage through the korvel backend
// into one PNM file per page (scanimage --batch), against curl downloading the same document
// and libtiff decoding every page into the same PNM files, both from the same simulated
// scanner in this run. Prints both times and on its last line
// "ratio sane_batch_vs_curl_libtiff R" with R = peer time / our time.
#include "bench/common/CurlLibtiffPeer.h"
#include "bench/common/MixedDocument.h"
#include "support/scanner/SimulatedScanner.h"

#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kRuns = 3;
using kv::bench::kMixedDocument;
using kv::bench::RunQuiet;
// Largest mean difference of the samples of two JPEG decoders' pages.
constexpr double kJpegMeanTolerance = 1.0;

int CountFiles(const fs::path& folder)
{
    return static_cast<int>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// The pixels of a PNM file: what follows its header (magic, sizes, maximum; comments skipped).
std::string PnmPixels(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string strData((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const int nFields = strData.compare(0, 2, "P4") == 0 ? 3 : 4;
    size_t nAt = 0;
    for (int nField = 0; nField < nFields && nAt < strData.size();) {
        while (nAt < strData.size() && std::isspace(static_cast<unsigned char>(strData[nAt])))
            ++nAt;
        if (nAt < strData.size() && strData[nAt] == '#') {
            nAt = strData.find('\n', nAt);
            continue;
        }
        while (nAt < strData.size() && !std::isspace(static_cast<unsigned char>(strData[nAt])))
            ++nAt;
        ++nField;
    }
    return nAt < strData.size() ? strData.substr(nAt + 1) : std::string();
}

void EmptyFolder(const fs::path& folder)
{
    fs::remove_all(folder);
    fs::create_directories(folder);
}

// scanimage --batch into out/, with the saved login (no prompt).
double AcquireWithScanimage(const fs::path& root, unsigned short nPort, const fs::path& out)
{
    const std::string strCommand = "env SANE_CONFIG_DIR='" + (root / "sane.d").string() +
        "' LD_LIBRARY_PATH='" KV_SANE_BACKEND_DIR "' HOME='" + (root / "home").string() +
        "' " KV_SCANIMAGE_PATH " -d korvel:127.0.0.1:" + std::to_string(nPort) + " --format=pnm --batch='" +
        (out / "page%d.pnm").string() + "' </dev/null";
    const auto tStart = std::chrono::steady_clock::now();
    RunQuiet(strCommand);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - tStart).count();
}

// curl fetches the document; libtiff decodes every strip of every page and each page is
// written as PNM (P4 with 1 for black, P5, P6), as scanimage writes them.
double AcquireWithPeer(unsigned short nPort, const fs::path& work, const fs::path& out)
{
    int nPage = 0;
    return kv::bench::FetchAndDecodeWithPeer(nPort, work, [&](const kv::bench::CPeerPage& page) {
        const bool bBilevel = page.nBits == 1;
        const size_t nRowBytes = bBilevel ? (page.nWidth + 7) / 8 : size_t(page.nWidth) * (page.nSamples >= 3 ? 3 : 1);
        if (bBilevel && page.nPhotometric == PHOTOMETRIC_MINISBLACK)
            for (size_t i = 0; i < nRowBytes * page.nHeight; ++i)
                page.rows[i] = static_cast<uint8_t>(~page.rows[i]);
        const std::string strPath = (out / ("page" + std::to_string(++nPage) + ".pnm")).string();
        std::FILE* pOut = std::fopen(strPath.c_str(), "wb");
        if (pOut == nullptr)
            throw std::runtime_error("cannot write " + strPath);
        if (bBilevel)
            std::fprintf(pOut, "P4\n%u %u\n", page.nWidth, page.nHeight);
        else
            std::fprintf(pOut, "%s\n%u %u\n255\n", page.nSamples >= 3 ? "P6" : "P5", page.nWidth, page.nHeight);
        std::fwrite(page.rows.data(), 1, nRowBytes * page.nHeight, pOut);
        std::fclose(pOut);
    });
}

}  // namespace

int main()
{
    const fs::path root = fs::temp_directory_path() / ("kv-bench-sane-" + std::to_string(::getpid()));
    for (const char* pszDir : {"work", "system", "user", "run", "save", "sane.d", "home", "ours", "peer"})
        fs::create_directories(root / pszDir);
    fs::permissions(root / "user", fs::perms::owner_all);
    fs::permissions(root / "run", fs::perms::owner_all);
    std::ofstream(root / "sane.d" / "dll.conf") << "korvel\n";
    ::setenv("KV_SYSTEM_DIR", (root / "system").c_str(), 1);
    ::setenv("KV_USER_DIR", (root / "user").c_str(), 1);
    ::setenv("KV_RUNTIME_DIR", (root / "run").c_str(), 1);
    ::setenv("KV_SECRET_SERVICE", "off", 1);
    int nExit = 0;
    try {
        const fs::path document = kv::bench::MakeMixedDocument(root / "work");
        std::ifstream in(document, std::ios::binary);
        const std::string strDocument((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        kv::test::CSimulatedScanner scanner;
        scanner.Start();
        kv::bench::SaveMailboxLogin(scanner.Port(), root / "save");
        std::printf("document: %s, %zu bytes, 50 pages (17 Group 3, 17 JPEG colour, 16 grey)\n", kMixedDocument,
                    strDocument.size());
        double dOurs = 1e9, dPeer = 1e9;
        for (int i = 0; i <= kRuns; ++i) {
            // The backend removes the document once every page was read; it is put back each run.
            scanner.PutDocument("001", kMixedDocument, strDocument);
            EmptyFolder(root / "ours");
            const double dRun = AcquireWithScanimage(root, scanner.Port(), root / "ours");
            EmptyFolder(root / "peer");
            scanner.PutDocument("001", kMixedDocument, strDocument);
            const double dPeerRun = AcquireWithPeer(scanner.Port(), root / "work", root / "peer");
            if (CountFiles(root / "ours") != 50 || CountFiles(root / "peer") != 50)
                throw std::runtime_error("not every page was written");
            if (i == 0) {
                // Both wrote the same pixels.
                for (int nPage = 1; nPage <= 50; ++nPage) {
                    const std::string strName = "page" + std::to_string(nPage) + ".pnm";
                    const std::string strOurs = PnmPixels(root / "ours" / strName);
                    const std::string strPeer = PnmPixels(root / "peer" / strName);
                    if (strOurs.size() != strPeer.size())
                        throw std::runtime_error(strName + " has another size than libtiff's");
                    double dSum = 0;
                    for (size_t n = 0; n < strOurs.size(); ++n)
                        dSum += std::abs(int(uint8_t(strOurs[n])) - int(uint8_t(strPeer[n])));
                    const double dMean = strOurs.empty() ? 0 : dSum / double(strOurs.size());
                    // Two JPEG decoders (inverse transform, chroma upsampling) may differ a little
                    // per sample; every other page is exact.
                    if (dMean > (nPage % 3 == 2 ? kJpegMeanTolerance : 0.0))
                        throw std::runtime_error(strName + " differs from libtiff's by " + std::to_string(dMean) +
                                                 " a sample");
                }
                std::printf("pages: the same as libtiff's (JPEG colour pages within a mean of %.1f a sample)\n",
                            kJpegMeanTolerance);
                continue;  // warm-up
            }
            std::printf("run %d: scanimage + korvel %.3f s, curl + libtiff %.3f s\n", i, dRun, dPeerRun);
            dOurs = std::min(dOurs, dRun);
            dPeer = std::min(dPeer, dPeerRun);
        }
        std::printf("scanimage --batch + korvel: %.3f s for 50 pages\n", dOurs);
        std::printf("curl + libtiff + PNM:       %.3f s\n", dPeer);
        std::printf("ratio sane_batch_vs_curl_libtiff %.2f\n", dPeer / dOurs);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_sane: %s\n", e.what());
        nExit = 1;
    }
    std::error_code ec;
    fs::remove_all(root, ec);
    return nExit;
}
