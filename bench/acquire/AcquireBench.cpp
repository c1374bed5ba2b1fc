// Acquisition speed and memory: a 50-page mixed document (Group 3 fax, JPEG colour,
// uncompressed grey pages) acquired through the data source with native transfers and with
// memory transfers, against
// curl downloading the same document plus libtiff decoding every page to memory, both from
// the same simulated scanner in this run. Prints both times, the source's peak memory growth
// while it delivers the colour pages, and on its last line "ratio acquire_vs_curl_libtiff R"
// with R = peer time / our time.
#include "bench/common/CurlLibtiffPeer.h"
#include "bench/common/MixedDocument.h"
#include "support/scanner/SimulatedScanner.h"
#include "testdsm/TestDsm.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// Resident memory of this process in kilobytes.
long ResidentKb()
{
    std::ifstream in("/proc/self/status");
    std::string strLine;
    while (std::getline(in, strLine))
        if (strLine.rfind("VmRSS:", 0) == 0)
            return std::strtol(strLine.c_str() + 6, nullptr, 10);
    return 0;
}

struct CSourceRun {
    double dSeconds = 0;
    int nPages = 0;
    long nPeakGrowthKb = 0;        // resident growth above the page's start, colour pages
    double adTypeSeconds[3] = {};  // delivering the pages of each TWAIN pixel type
    size_t nColourPageBytes = 0;   // one decoded colour page
    double dProbeSeconds = 0;      // reading the resident size between blocks, not the source's time
};

class CApp {
public:
    CApp()
    {
        m_hDsm = dlopen(KV_DSM_PATH, RTLD_NOW | RTLD_LOCAL);
        if (m_hDsm == nullptr)
            throw std::runtime_error(dlerror());
        m_pfn = reinterpret_cast<DSMENTRYPROC>(dlsym(m_hDsm, "DSM_Entry"));
        reinterpret_cast<KvTestDsmAddSourceProc>(dlsym(m_hDsm, "KvTestDsm_AddSource"))(KV_SOURCE_PATH);
        m_twApp.ProtocolMajor = 1;
        m_twApp.ProtocolMinor = 8;
        m_twApp.SupportedGroups = DG_CONTROL | DG_IMAGE | DF_APP2;
        std::strcpy(m_twApp.ProductName, "bench_acquire");
        TW_UINT32 hParent = 0;
        m_pfn(&m_twApp, nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &hParent);
    }
    ~CApp()
    {
        TW_UINT32 hParent = 0;
        m_pfn(&m_twApp, nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &hParent);
        dlclose(m_hDsm);
    }
    TW_UINT16 Dsm(TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF p)
    {
        return m_pfn(&m_twApp, nullptr, DG_CONTROL, DAT, MSG, p);
    }
    TW_UINT16 Src(TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF p)
    {
        return m_pfn(&m_twApp, &m_twSource, DG, DAT, MSG, p);
    }

    TW_IDENTITY m_twSource{};

private:
    void* m_hDsm = nullptr;
    DSMENTRYPROC m_pfn = nullptr;
    TW_IDENTITY m_twApp{};
};

// One page by memory transfers (into a reused block) or by one native transfer.
TW_UINT16 TransferPage(CApp& app, bool bNative, std::vector<uint8_t>& block, CSourceRun& run, bool bColour)
{
    const long nStartKb = ResidentKb();
    if (bNative) {
        TW_HANDLE hDib = nullptr;
        const TW_UINT16 wRc = app.Src(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &hDib);
        std::free(hDib);  // the application's, in the Linux memory model
        return wRc;
    }
    TW_SETUPMEMXFER twSetup{};
    app.Src(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &twSetup);
    block.resize(twSetup.Preferred);
    TW_UINT16 wRc = TWRC_SUCCESS;
    while (wRc == TWRC_SUCCESS) {
        TW_IMAGEMEMXFER twMem{};
        twMem.Memory.Flags = TWMF_APPOWNS | TWMF_POINTER;
        twMem.Memory.Length = static_cast<TW_UINT32>(block.size());
        twMem.Memory.TheMem = block.data();
        wRc = app.Src(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &twMem);
        if (bColour) {
            // Reading /proc/self/status costs tens of microseconds a call, more than a block's
            // rows: that time is the benchmark's, so it is taken out of the source's figures.
            const auto tProbe = std::chrono::steady_clock::now();
            run.nPeakGrowthKb = std::max(run.nPeakGrowthKb, ResidentKb() - nStartKb);
            run.dProbeSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - tProbe).count();
        }
    }
    return wRc;
}

CSourceRun AcquireWithSource(CApp& app, bool bNative)
{
    CSourceRun run;
    std::memset(&app.m_twSource, 0, sizeof app.m_twSource);
    std::strcpy(app.m_twSource.ProductName, "Korvel 7020K");
    if (app.Dsm(DAT_IDENTITY, MSG_OPENDS, &app.m_twSource) != TWRC_SUCCESS)
        throw std::runtime_error("MSG_OPENDS failed");
    std::vector<uint8_t> block;
    const auto tStart = std::chrono::steady_clock::now();
    TW_USERINTERFACE twUI{};
    if (app.Src(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &twUI) != TWRC_SUCCESS)
        throw std::runtime_error("MSG_ENABLEDS failed");
    for (;;) {
        TW_IMAGEINFO twInfo{};
        if (app.Src(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &twInfo) != TWRC_SUCCESS)
            throw std::runtime_error("no page");
        const bool bColour = twInfo.PixelType == TWPT_RGB;
        const auto tPage = std::chrono::steady_clock::now();
        const double dProbeBefore = run.dProbeSeconds;
        if (bColour)
            run.nColourPageBytes = size_t(twInfo.ImageWidth) * 3 * size_t(twInfo.ImageLength);
        if (TransferPage(app, bNative, block, run, bColour) != TWRC_XFERDONE)
            throw std::runtime_error(bNative ? "native transfer failed" : "memory transfer failed");
        if (twInfo.PixelType >= 0 && twInfo.PixelType < 3)
            run.adTypeSeconds[twInfo.PixelType] +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - tPage).count() -
                (run.dProbeSeconds - dProbeBefore);
        ++run.nPages;
        TW_PENDINGXFERS twPending{};
        app.Src(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &twPending);
        if (twPending.Count == 0)
            break;
    }
    run.dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - tStart).count() - run.dProbeSeconds;
    app.Src(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &twUI);
    app.Dsm(DAT_IDENTITY, MSG_CLOSEDS, &app.m_twSource);
    return run;
}

// curl fetches the document, libtiff decodes every strip of every page into memory.
double AcquireWithPeer(unsigned short nPort, const fs::path& work, int& nPages)
{
    nPages = 0;
    return kv::bench::FetchAndDecodeWithPeer(nPort, work, [&](const kv::bench::CPeerPage&) { ++nPages; });
}

}  // namespace

int main()
{
    const fs::path root = fs::temp_directory_path() / ("kv-bench-acquire-" + std::to_string(::getpid()));
    fs::create_directories(root / "work");
    for (const char* pszDir : {"system", "user", "run", "save"})
        fs::create_directories(root / pszDir);
    ::setenv("KV_SYSTEM_DIR", (root / "system").c_str(), 1);
    ::setenv("KV_USER_DIR", (root / "user").c_str(), 1);
    ::setenv("KV_RUNTIME_DIR", (root / "run").c_str(), 1);
    ::setenv("KV_TWAIN_DSM", KV_DSM_PATH, 1);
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
        CApp app;
        double dOurs = 1e9, dPeer = 1e9, dNative = 1e9;
        CSourceRun best;
        for (int i = 0; i <= kRuns; ++i) {
            // The source removes the document after its import; it is put back for each run.
            scanner.PutDocument("001", kMixedDocument, strDocument);
            const CSourceRun native = AcquireWithSource(app, true);
            if (native.nPages != 50)
                throw std::runtime_error("not every page was transferred natively");
            if (i > 0)
                dNative = std::min(dNative, native.dSeconds);
            scanner.PutDocument("001", kMixedDocument, strDocument);
            const CSourceRun run = AcquireWithSource(app, false);
            scanner.PutDocument("001", kMixedDocument, strDocument);
            int nPeerPages = 0;
            const double dPeerRun = AcquireWithPeer(scanner.Port(), root / "work", nPeerPages);
            if (run.nPages != 50 || nPeerPages != 50)
                throw std::runtime_error("not every page was read");
            if (i == 0)
                continue;  // warm-up
            std::printf("run %d: source %.3f s, curl+libtiff %.3f s\n", i, run.dSeconds, dPeerRun);
            if (run.dSeconds < dOurs) {
                dOurs = run.dSeconds;
                best = run;
            }
            dPeer = std::min(dPeer, dPeerRun);
        }
        std::printf("source (memory transfers): %.3f s for %d pages\n", dOurs, best.nPages);
        std::printf(
            "  of which delivering rows: fax %.3f s, grey %.3f s, JPEG colour %.3f s; the rest (download, page\n"
            "  changes, mailbox removal) %.3f s\n",
            best.adTypeSeconds[TWPT_BW], best.adTypeSeconds[TWPT_GRAY], best.adTypeSeconds[TWPT_RGB],
            dOurs - best.adTypeSeconds[0] - best.adTypeSeconds[1] - best.adTypeSeconds[2]);
        std::printf("source (native transfers): %.3f s for %d pages\n", dNative, best.nPages);
        std::printf("curl + libtiff:            %.3f s\n", dPeer);
        std::printf("peak resident growth while a colour page is delivered: %ld KB (a decoded colour page is %zu KB)\n",
                    best.nPeakGrowthKb, best.nColourPageBytes / 1024);
        std::printf("ratio acquire_native_vs_curl_libtiff %.2f\n", dPeer / dNative);
        std::printf("ratio acquire_vs_curl_libtiff %.2f\n", dPeer / dOurs);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_acquire: %s\n", e.what());
        nExit = 1;
    }
    std::error_code ec;
    fs::remove_all(root, ec);
    return nExit;
}
