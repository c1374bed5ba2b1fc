/*
 * Drives a TWAIN source through a complete acquisition: load the manager, open it and the source,
 * negotiate, enable, transfer pages, then close everything in reverse order and print a summary.
 * The callback only queues messages; Acquire takes them from the queue and starts the transfers on
 * its own thread. Each page is fetched by one of three mechanisms into a CPageImage and written as
 * a PNG. The exit code is 0 only when no step that counts as a failure went wrong and, in an
 * unattended run that deletes, no listed document is left in the mailbox.
 */
#include "Acquirer.h"

#include "testdsm/TestDsm.h"
#include "tools/common/ToolPaths.h"

#include "PageImage.h"

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

namespace kvacquire {

namespace {

// Notifications from the source, delivered by the manager to our callback.
std::mutex g_mutex;
std::condition_variable g_cv;
// Kept in order of arrival and guarded by g_mutex, so a message that comes before anyone waits is
// not lost.
std::deque<TW_UINT16> g_messages;

// Does no TWAIN call itself: the source may still be inside its own call here, and the transfers
// belong to the thread that runs Acquire.
TW_UINT16 OnNotification(pTW_IDENTITY, pTW_IDENTITY, TW_UINT32, TW_UINT16, TW_UINT16 MSG, TW_MEMREF)
{
    {
        std::lock_guard lock(g_mutex);
        g_messages.push_back(MSG);
    }
    g_cv.notify_all();
    return TWRC_SUCCESS;
}

TW_UINT16 WaitNotification()
{
    std::unique_lock lock(g_mutex);
    // The predicate covers both a message already queued and a spurious wake-up. There is no time
    // limit, so the wait lasts until the source sends something.
    g_cv.wait(lock, [] { return !g_messages.empty(); });
    const TW_UINT16 wMsg = g_messages.front();
    g_messages.pop_front();
    return wMsg;
}

const char* PixelTypeName(int nType)
{
    switch (nType) {
    case TWPT_BW: return "BW";
    case TWPT_GRAY: return "GRAY";
    case TWPT_RGB: return "RGB";
    default: return "other";
    }
}

// Holds the two identities that go with every call. The manager fills in their Ids when it and the
// source are opened, so the same objects must be used from opening to closing.
class CSession {
public:
    explicit CSession(DSMENTRYPROC pfnEntry) : m_pfnEntry(pfnEntry) { }

    // A null destination addresses the manager itself; Source below names the opened source
    // instead.
    TW_UINT16 Dsm(TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF pData)
    {
        return m_pfnEntry(&m_twApp, nullptr, DG, DAT, MSG, pData);
    }
    TW_UINT16 Source(TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF pData)
    {
        return m_pfnEntry(&m_twApp, &m_twSource, DG, DAT, MSG, pData);
    }
    // The condition code explains the latest failure, so ask for it straight after the failing
    // call and before any other.
    TW_UINT16 Condition()
    {
        TW_STATUS twStatus{};
        Source(DG_CONTROL, DAT_STATUS, MSG_GET, &twStatus);
        return twStatus.ConditionCode;
    }
    // A one-value capability set as applications do it: the container is ours to free.
    TW_UINT16 SetOneValue(TW_UINT16 wCap, TW_UINT16 wType, TW_UINT32 dwValue)
    {
        auto* pOne = static_cast<TW_ONEVALUE*>(std::calloc(1, sizeof(TW_ONEVALUE)));
        if (pOne == nullptr)
            return TWRC_FAILURE;
        pOne->ItemType = wType;
        pOne->Item = dwValue;
        // The container handle is the plain pointer from calloc, in keeping with the Linux memory
        // model, so no lock is needed to fill it.
        TW_CAPABILITY twCap{wCap, TWON_ONEVALUE, pOne};
        const TW_UINT16 wRc = Source(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &twCap);
        std::free(pOne);
        return wRc;
    }

    TW_IDENTITY m_twApp{};
    TW_IDENTITY m_twSource{};

private:
    DSMENTRYPROC m_pfnEntry;
};

// nPages counts pages begun, including one whose transfer fails; the two maps count only pages
// written as PNG. Being ordered maps, they print sorted by their text.
struct CSummary {
    int nPages = 0;
    std::map<std::string, int> pixelTypes;
    std::map<std::string, int> sizes;
};

bool TransferNative(CSession& session, CPageImage& page, std::string& strError)
{
    TW_HANDLE hDib = nullptr;
    const TW_UINT16 wRc = session.Source(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &hDib);
    // Only TWRC_XFERDONE brings an image; a cancelled transfer also ends here. Freeing a null
    // handle does nothing.
    if (wRc != TWRC_XFERDONE || hDib == nullptr) {
        strError = "DAT_IMAGENATIVEXFER answered " + std::to_string(wRc) + ", condition " +
            std::to_string(session.Condition());
        std::free(hDib);
        return false;
    }
    // The Linux manager's memory model: the handle is the block, freed with free().
    const auto* pDib = static_cast<const uint8_t*>(hDib);
    // The block carries no length, so it is worked out from the header: 40 header bytes, 4 for
    // each palette colour (count at offset 32) and the image size at offset 20, both
    // little-endian. With 256 colours, bytes 32 and 33 are 0 and 1, giving 40 + 1024 = 1064 bytes
    // before the pixels. The source must therefore have filled in both fields.
    const size_t nBytes = 40 + 4 * size_t(pDib[32] | pDib[33] << 8) +
        size_t(uint32_t(pDib[20]) | uint32_t(pDib[21]) << 8 | uint32_t(pDib[22]) << 16 | uint32_t(pDib[23]) << 24);
    const bool bOk = PageFromDib(pDib, nBytes, page, strError);
    std::free(hDib);
    return bOk;
}

// Collects the page in strips. The source decides how many rows each call delivers and says in
// YOffset where they belong; twInfo must describe the page now pending.
bool TransferMemory(CSession& session, const TW_IMAGEINFO& twInfo, CPageImage& page, std::string& strError)
{
    TW_SETUPMEMXFER twSetup{};
    if (session.Source(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &twSetup) != TWRC_SUCCESS) {
        strError = "DAT_SETUPMEMXFER failed";
        return false;
    }
    std::vector<uint8_t> block(twSetup.Preferred);
    page.nWidth = twInfo.ImageWidth;
    page.nHeight = twInfo.ImageLength;
    page.nBitsPerPixel = twInfo.BitsPerPixel;
    // Sized only after width, height and depth are set. Rows the source does not deliver stay
    // zero.
    page.rows.assign(page.RowBytes() * size_t(page.nHeight), 0);
    for (;;) {
        TW_IMAGEMEMXFER twMem{};
        // The buffer is ours and passed as a pointer, so one block serves all strips and nothing
        // is freed for each of them. The structure is filled anew each time because the source
        // overwrites its fields with the result.
        twMem.Memory.Flags = TWMF_APPOWNS | TWMF_POINTER;
        twMem.Memory.Length = static_cast<TW_UINT32>(block.size());
        twMem.Memory.TheMem = block.data();
        const TW_UINT16 wRc = session.Source(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &twMem);
        if (wRc != TWRC_SUCCESS && wRc != TWRC_XFERDONE) {
            strError = "DAT_IMAGEMEMXFER answered " + std::to_string(wRc) + ", condition " +
                std::to_string(session.Condition());
            return false;
        }
        // Rows past the page's end are dropped: with height 100, a strip of 8 rows at offset 96
        // gives only rows 96 to 99. Source and page may pad their rows differently, so each row is
        // copied separately, up to the shorter length.
        for (TW_UINT32 r = 0; r < twMem.Rows && twMem.YOffset + r < TW_UINT32(page.nHeight); ++r)
            std::memcpy(page.rows.data() + size_t(twMem.YOffset + r) * page.RowBytes(),
                        block.data() + size_t(r) * twMem.BytesPerRow,
                        std::min<size_t>(page.RowBytes(), twMem.BytesPerRow));
        std::fprintf(stderr, "\r  rows %u/%d", twMem.YOffset + twMem.Rows, page.nHeight);
        // The call that answers TWRC_XFERDONE still carries the last strip, so the end is tested
        // after the copy.
        if (wRc == TWRC_XFERDONE)
            break;
    }
    std::fprintf(stderr, "\n");
    return true;
}

// Lets the source write a BMP to strPath and reads it back. The file is only a stopover and is
// removed before its content is judged, so a malformed one does not stay behind either.
bool TransferFile(CSession& session, const std::string& strPath, CPageImage& page, std::string& strError)
{
    TW_SETUPFILEXFER twSetup{};
    std::strncpy(twSetup.FileName, strPath.c_str(), sizeof twSetup.FileName - 1);
    twSetup.Format = TWFF_BMP;
    if (session.Source(DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &twSetup) != TWRC_SUCCESS) {
        strError = "DAT_SETUPFILEXFER refused " + strPath;
        return false;
    }
    const TW_UINT16 wRc = session.Source(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr);
    if (wRc != TWRC_XFERDONE) {
        strError =
            "DAT_IMAGEFILEXFER answered " + std::to_string(wRc) + ", condition " + std::to_string(session.Condition());
        return false;
    }
    std::ifstream in(strPath, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(strPath.c_str());
    if (bytes.size() < 14 || bytes[0] != 'B' || bytes[1] != 'M') {
        strError = "the bitmap file is not a BMP";
        return false;
    }
    // A BMP file is a 14-byte file header followed by the same layout a native transfer hands
    // over, so both share PageFromDib.
    return PageFromDib(bytes.data() + 14, bytes.size() - 14, page, strError);
}

// Transfers pages until the source answers Count 0. False on a failure.
bool TransferPages(CSession& session, const CAcquireOptions& options, CSummary& summary)
{
    for (;;) {
        TW_IMAGEINFO twInfo{};
        if (session.Source(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &twInfo) != TWRC_SUCCESS) {
            std::fprintf(stderr, "kv-acquire: DAT_IMAGEINFO failed, condition %u\n", session.Condition());
            return false;
        }
        const int nPage = ++summary.nPages;
        std::printf("page %d: %dx%d %s %d bits %.0f dpi\n", nPage, twInfo.ImageWidth, twInfo.ImageLength,
                    PixelTypeName(twInfo.PixelType), twInfo.BitsPerPixel,
                    twInfo.XResolution.Whole + twInfo.XResolution.Frac / 65536.0);
        std::fflush(stdout);
        char szName[32];
        // Page 7 becomes page-007, which keeps the files in page order when sorted by name.
        std::snprintf(szName, sizeof szName, "page-%03d", nPage);
        const std::string strBase = options.strOutDir + "/" + szName;
        CPageImage page;
        std::string strError;
        bool bOk = false;
        if (options.strXfer == "memory")
            bOk = TransferMemory(session, twInfo, page, strError);
        else if (options.strXfer == "file")
            bOk = TransferFile(session, strBase + ".bmp", page, strError);
        else
            bOk = TransferNative(session, page, strError);
        // Raw strips carry no resolution, so it is taken from the image info. TWAIN's fixed-point
        // numbers hold the fraction in 65536ths: Whole 200 and Frac 32768 make 200.5.
        if (bOk && options.strXfer == "memory") {
            page.dXDpi = twInfo.XResolution.Whole + twInfo.XResolution.Frac / 65536.0;
            page.dYDpi = twInfo.YResolution.Whole + twInfo.YResolution.Frac / 65536.0;
        }
        if (bOk)
            bOk = WritePng(page, strBase + ".png", strError);
        if (!bOk) {
            std::fprintf(stderr, "kv-acquire: page %d: %s\n", nPage, strError.c_str());
            // Discards all pages still pending, which takes the source out of its transfer state
            // so that Acquire can disable and close it.
            TW_PENDINGXFERS twPending{};
            session.Source(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &twPending);
            return false;
        }
        ++summary.pixelTypes[PixelTypeName(twInfo.PixelType)];
        ++summary.sizes[std::to_string(twInfo.ImageWidth) + "x" + std::to_string(twInfo.ImageLength)];
        // Ending the transfer is required after each page before the next one can be asked about.
        // The answer's Count tells what is left: 0 ends the loop, any other value means another
        // page.
        TW_PENDINGXFERS twPending{};
        session.Source(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &twPending);
        if (twPending.Count == 0)
            return true;
    }
}

}  // namespace

// Returns 0 on success and 1 on failure. Warnings and errors go to standard error, the page lines
// and the summary to standard output.
int Acquire(const CAcquireOptions& options)
{
    // Installed, the installed source and the system's manager (else the private test DSM).
    const std::string strDsm = options.strDsm.empty() ? kv::tools::DefaultDsmPath() : options.strDsm;
    const std::string strSource = options.strSource.empty() ? kv::tools::DefaultSourcePath() : options.strSource;
    void* hDsm = dlopen(strDsm.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (hDsm == nullptr) {
        std::fprintf(stderr, "kv-acquire: cannot load the manager %s: %s\n", strDsm.c_str(), dlerror());
        return 1;
    }
    const auto pfnEntry = reinterpret_cast<DSMENTRYPROC>(dlsym(hDsm, "DSM_Entry"));
    if (pfnEntry == nullptr) {
        std::fprintf(stderr, "kv-acquire: %s has no DSM_Entry\n", strDsm.c_str());
        return 1;
    }
    // The last argument 0 keeps a value that is already set in the environment.
    setenv("KV_TWAIN_DSM", strDsm.c_str(), 0);
    // Only a manager that exports this function is told the source's path; with another one the
    // source must already be known to it.
    if (const auto pfnAdd = reinterpret_cast<KvTestDsmAddSourceProc>(dlsym(hDsm, "KvTestDsm_AddSource")))
        pfnAdd(strSource.c_str());

    CSession session(pfnEntry);
    TW_IDENTITY& twApp = session.m_twApp;
    twApp.Version.MajorNum = 1;
    twApp.Version.Language = TWLG_USA;
    twApp.Version.Country = TWCY_USA;
    std::strcpy(twApp.Version.Info, "kv-acquire");
    twApp.ProtocolMajor = 1;
    twApp.ProtocolMinor = 8;
    // DF_APP2 announces an application that knows the 2.x manager, which the callback registration
    // below builds on.
    twApp.SupportedGroups = DG_CONTROL | DG_IMAGE | DF_APP2;
    std::strcpy(twApp.Manufacturer, "Verdane");
    std::strcpy(twApp.ProductFamily, "Tools");
    std::strcpy(twApp.ProductName, "kv-acquire");

    const auto tStart = std::chrono::steady_clock::now();
    TW_UINT32 hParent = 0;
    if (session.Dsm(DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &hParent) != TWRC_SUCCESS) {
        std::fprintf(stderr, "kv-acquire: MSG_OPENDSM failed\n");
        return 1;
    }
    // The manager picks the source by this product name and fills in the rest of the identity.
    std::strcpy(session.m_twSource.ProductName, "Korvel 7020K");
    if (session.Dsm(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &session.m_twSource) != TWRC_SUCCESS) {
        std::fprintf(stderr, "kv-acquire: MSG_OPENDS failed\n");
        session.Dsm(DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &hParent);
        return 1;
    }
    // Registered before the source is enabled, since MSG_XFERREADY may come as soon as it is.
    TW_CALLBACK twCallback{};
    twCallback.CallBackProc = reinterpret_cast<TW_MEMREF>(&OnNotification);
    session.Source(DG_CONTROL, DAT_CALLBACK, MSG_REGISTER_CALLBACK, &twCallback);

    // Negotiation as a typical application does it: the transfer mechanism and any count.
    const TW_UINT16 wMech = options.strXfer == "memory" ? TWSX_MEMORY
        : options.strXfer == "file"                     ? TWSX_FILE
                                                        : TWSX_NATIVE;
    // A refused setting is only reported; the run goes on with what the source has.
    if (session.SetOneValue(ICAP_XFERMECH, TWTY_UINT16, wMech) != TWRC_SUCCESS)
        std::fprintf(stderr, "kv-acquire: ICAP_XFERMECH not set (condition %u)\n", session.Condition());
    // As a signed 16-bit number 0xFFFF is -1, which in TWAIN means as many pages as there are.
    if (session.SetOneValue(CAP_XFERCOUNT, TWTY_INT16, 0xFFFF) != TWRC_SUCCESS)
        std::fprintf(stderr, "kv-acquire: CAP_XFERCOUNT not set (condition %u)\n", session.Condition());

    TW_USERINTERFACE twUI{};
    twUI.ShowUI = options.bShowUI ? 1 : 0;
    int nExit = 0;
    CSummary summary;
    if (session.Source(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &twUI) != TWRC_SUCCESS) {
        std::fprintf(stderr, "kv-acquire: MSG_ENABLEDS failed, condition %u\n", session.Condition());
        nExit = 1;
    } else {
        // Each MSG_XFERREADY is answered by draining all pending pages. A failed transfer ends the
        // loop even with the window open; messages without a case are ignored.
        for (bool bDone = false; !bDone;) {
            switch (WaitNotification()) {
            case MSG_XFERREADY:
                if (!TransferPages(session, options, summary))
                    nExit = 1;
                // Unattended, the run ends with the last page; with the window, the user goes
                // on importing or closes it.
                if (!options.bShowUI || nExit != 0)
                    bDone = true;
                break;
            case MSG_CLOSEDSREQ:
            case MSG_CLOSEDSOK: bDone = true; break;
            default: break;
            }
        }
        // Closing mirrors opening: disable, close the source, close the manager, and only then
        // unload the library whose entry point all these calls use.
        session.Source(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &twUI);
    }
    session.Dsm(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &session.m_twSource);
    session.Dsm(DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &hParent);
    dlclose(hDsm);

    const double dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - tStart).count();
    std::printf("documents: %zu\n", options.astrDocuments.size());
    for (const std::string& strName : options.astrDocuments)
        std::printf("  %s\n", strName.c_str());
    std::printf("pages: %d\n", summary.nPages);
    std::printf("pixel types:");
    for (const auto& [strType, n] : summary.pixelTypes)
        std::printf(" %s %d", strType.c_str(), n);
    std::printf("\nsizes:");
    for (const auto& [strSize, n] : summary.sizes)
        std::printf(" %s %d", strSize.c_str(), n);
    std::printf("\ntime: %.2f s\n", dSeconds);
    // An empty run is reported but is not an error in itself, so the exit code stays 0.
    if (summary.nPages == 0 && nExit == 0)
        std::printf("nothing was acquired\n");
    // Pages may have arrived all the same, but the list of documents cannot be relied on, so the
    // run counts as failed.
    if (options.bListingFailed) {
        std::printf("the mailbox could not be listed\n");
        nExit = 1;
    }
    // Unattended, every document is offered and a delivered one leaves the mailbox: one still
    // there was skipped (not delivered whole, or the server refused to remove it).
    if (!options.bShowUI && options.bDelete && options.fnListMailbox && !options.bListingFailed) {
        // The mailbox is listed again after the source is closed, so the deletions made during the
        // run show.
        const auto astrLeft = options.fnListMailbox();
        if (!astrLeft) {
            std::printf("the mailbox could not be listed after the run: what was skipped is unknown\n");
            return 1;
        }
        std::vector<std::string> astrSkipped;
        // Only names from the first listing are looked up, so a document that arrived meanwhile is
        // not counted. If A, B and C were listed and B and D are there now, only B is skipped and
        // the exit code becomes 1.
        for (const std::string& strName : options.astrDocuments)
            if (std::find(astrLeft->begin(), astrLeft->end(), strName) != astrLeft->end())
                astrSkipped.push_back(strName);
        std::printf("skipped: %zu\n", astrSkipped.size());
        for (const std::string& strName : astrSkipped)
            std::printf("  %s\n", strName.c_str());
        if (!astrSkipped.empty())
            nExit = 1;
    }
    return nExit;
}

}  // namespace kvacquire
