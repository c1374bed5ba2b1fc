/*
 * Keeps the registered applications, the offered sources and the open sources in one ManagerState,
 * and routes the calls made to DSM_Entry among them. An application first registers through
 * DAT_PARENT, then lists or opens sources, and its later calls with a destination go to the module
 * held for that source's Id. Notifications run the other way, from a source to the application's
 * callback. A scan loads each source briefly and unloads it, while an open source keeps its own
 * module until it is closed. The manager's own failures leave their reason in wCondition, which
 * DAT_STATUS reads back.
 */
#include "testdsm/TestDsm.h"

#include "testdsm/DsmState.h"
#include "testdsm/SourceModule.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#define KV_TESTDSM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Identity records are packed, so their 32-bit Ids are read as values (+id.Id) before a
// container takes them by reference.
struct AppRecord {
    TW_IDENTITY identity{};
    std::optional<TW_CALLBACK> callback;
    std::size_t nNextSource = 0;  // MSG_GETNEXT cursor
};

// An entry of ManagerState::open, keyed by the source's Id. The module is shared so that a call
// running without the lock keeps it loaded even if the entry is erased meanwhile.
struct OpenSource {
    TW_UINT32 dwAppId = 0;
    TW_IDENTITY identity{};
    std::shared_ptr<CSourceModule> pModule;
    std::string strPath;
};

struct Offer {
    std::string strPath;
    TW_IDENTITY identity{};
};

// The manager's whole state. Calls into sources and callbacks are made without holding the
// lock, because a source may notify (and so re-enter the manager) from inside any call.
struct ManagerState {
    std::mutex mutex;
    std::vector<std::string> astrSources;
    std::vector<Offer> aOffers;  // identities found by the last enumeration
    std::map<TW_UINT32, AppRecord> apps;
    std::map<TW_UINT32, OpenSource> open;
    TW_UINT32 dwNextAppId = 1;
    TW_UINT32 dwNextSourceId = 1001;
    // Shared by all applications: the latest recorded outcome replaces the one before.
    TW_UINT16 wCondition = TWCC_SUCCESS;
    std::vector<KvTestDsmNotification> aNotifications;
};

ManagerState& State()
{
    static ManagerState state;
    return state;
}

// Atomic because modules are loaded and unloaded both with and without the manager's lock.
std::atomic<int> g_nLoads{0};
std::atomic<int> g_nUnloads{0};

// Call with the lock held; it stores the reason that DAT_STATUS will report.
TW_UINT16 Fail(ManagerState& s, TW_UINT16 wCondition)
{
    s.wCondition = wCondition;
    return TWRC_FAILURE;
}

bool IsDataSourceName(const std::string& strName)
{
    return strName.find(".ds") != std::string::npos;
}

// A file as it stands, or the regular files below a folder whose names contain ".ds"
// (symbolic links are skipped, as the real manager skips them).
void CollectSources(const std::string& strPath, std::vector<std::string>& astrOut, int nDepth = 0)
{
    struct stat st { };
    if (lstat(strPath.c_str(), &st) != 0)
        return;
    if (S_ISREG(st.st_mode)) {
        astrOut.push_back(strPath);
        return;
    }
    // The given folder has depth 0, so up to eight levels of subfolders below it are read.
    if (!S_ISDIR(st.st_mode) || nDepth > 8)
        return;
    DIR* pDir = opendir(strPath.c_str());
    if (pDir == nullptr)
        return;
    std::vector<std::string> astrNames;
    while (const dirent* pEntry = readdir(pDir)) {
        const std::string strName = pEntry->d_name;
        if (strName != "." && strName != "..")
            astrNames.push_back(strName);
    }
    closedir(pDir);
    // readdir gives no fixed order; sorting makes the list of sources, and so the first one
    // offered, repeatable.
    std::sort(astrNames.begin(), astrNames.end());
    for (const std::string& strName : astrNames) {
        const std::string strChild = strPath + "/" + strName;
        struct stat stChild { };
        if (lstat(strChild.c_str(), &stChild) != 0)
            continue;
        if (S_ISDIR(stChild.st_mode))
            CollectSources(strChild, astrOut, nDepth + 1);
        else if (S_ISREG(stChild.st_mode) && IsDataSourceName(strName))
            astrOut.push_back(strChild);
    }
}

// Added sources come first, then those of the environment; a path named in both is listed twice.
std::vector<std::string> SourcePaths(ManagerState& s)
{
    std::vector<std::string> astrPaths;
    {
        std::lock_guard lock(s.mutex);
        for (const std::string& strSource : s.astrSources)
            CollectSources(strSource, astrPaths);
    }
    if (const char* pszList = std::getenv("KV_TESTDSM_SOURCES")) {
        std::string strList = pszList;
        std::size_t nStart = 0;
        // For "a:b" of length 3 this takes 0 to 1, then 2 to 3, then stops with nStart at 4. Empty
        // parts, as in "a::b", are skipped.
        while (nStart <= strList.size()) {
            const std::size_t nEnd = std::min(strList.find(':', nStart), strList.size());
            if (nEnd > nStart)
                CollectSources(strList.substr(nStart, nEnd - nStart), astrPaths);
            nStart = nEnd + 1;
        }
    }
    return astrPaths;
}

// Loads each source, asks its identity with a null origin, as the real manager does while
// it scans, and unloads it again.
std::vector<Offer> Enumerate()
{
    std::vector<Offer> aOffers;
    // SourcePaths takes the lock itself, so the caller must not hold it.
    for (const std::string& strPath : SourcePaths(State())) {
        // Unloaded at the end of each round, so a scan adds equally to the load and unload counts.
        CSourceModule module;
        if (!module.Load(strPath))
            continue;
        Offer offer{strPath, {}};
        if (module.Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GET, &offer.identity) == TWRC_SUCCESS)
            aOffers.push_back(offer);
    }
    return aOffers;
}

// Null for a null or unregistered identity; only the Id is compared. The result points into
// s.apps, so use it only under the lock.
AppRecord* FindApp(ManagerState& s, const TW_IDENTITY* pApp)
{
    if (pApp == nullptr)
        return nullptr;
    const auto it = s.apps.find(+pApp->Id);
    return it == s.apps.end() ? nullptr : &it->second;
}

TW_UINT16 OnParent(pTW_IDENTITY pOrigin, TW_UINT16 MSG)
{
    ManagerState& s = State();
    std::lock_guard lock(s.mutex);
    if (pOrigin == nullptr)
        return Fail(s, TWCC_BADVALUE);
    if (MSG == MSG_OPENDSM) {
        if (FindApp(s, pOrigin) != nullptr)
            return Fail(s, TWCC_SEQERROR);
        // The Id is written to the caller's identity first, so that the stored copy has it too;
        // later calls are recognised by it.
        pOrigin->Id = s.dwNextAppId++;
        s.apps[+pOrigin->Id].identity = *pOrigin;
        s.wCondition = TWCC_SUCCESS;
        return TWRC_SUCCESS;
    }
    if (MSG == MSG_CLOSEDSM) {
        if (FindApp(s, pOrigin) == nullptr)
            return Fail(s, TWCC_SEQERROR);
        for (const auto& [id, source] : s.open)
            if (source.dwAppId == pOrigin->Id)
                return Fail(s, TWCC_SEQERROR);
        s.apps.erase(+pOrigin->Id);
        s.wCondition = TWCC_SUCCESS;
        return TWRC_SUCCESS;
    }
    return Fail(s, TWCC_BADPROTOCOL);
}

TW_UINT16 OnListSources(pTW_IDENTITY pOrigin, TW_UINT16 MSG, TW_IDENTITY* pOut)
{
    ManagerState& s = State();
    if (pOut == nullptr) {
        std::lock_guard lock(s.mutex);
        return Fail(s, TWCC_BADVALUE);
    }
    std::vector<Offer> aOffers;
    // MSG_GETNEXT walks the last scan's list; the other messages scan anew, before the lock is
    // taken, as Enumerate needs it.
    if (MSG != MSG_GETNEXT)
        aOffers = Enumerate();
    std::lock_guard lock(s.mutex);
    AppRecord* pApp = FindApp(s, pOrigin);
    if (pApp == nullptr)
        return Fail(s, TWCC_SEQERROR);
    if (MSG != MSG_GETNEXT) {
        s.aOffers = std::move(aOffers);
        pApp->nNextSource = 0;
    }
    // With two offers, MSG_GETFIRST returns index 0 and sets the cursor to 1, MSG_GETNEXT returns
    // index 1, and the next one ends the list. The list is shared, the cursor is per application.
    // Reaching the end leaves wCondition alone.
    if (MSG == MSG_GETNEXT && pApp->nNextSource >= s.aOffers.size())
        return TWRC_ENDOFLIST;
    if (s.aOffers.empty()) {
        if (MSG == MSG_GETFIRST)
            return TWRC_ENDOFLIST;
        return Fail(s, TWCC_NODS);
    }
    // MSG_GETDEFAULT and MSG_USERSELECT answer with the first offer too; no dialog is shown.
    const std::size_t nIndex = MSG == MSG_GETNEXT ? pApp->nNextSource : 0;
    *pOut = s.aOffers[nIndex].identity;
    pApp->nNextSource = nIndex + 1;
    s.wCondition = TWCC_SUCCESS;
    return TWRC_SUCCESS;
}

TW_UINT16 OnOpenDS(pTW_IDENTITY pOrigin, TW_IDENTITY* pSource)
{
    ManagerState& s = State();
    // Scanned afresh, so a source can be opened without being listed first. itOffer below points
    // into this local list, which stays valid after the lock is released, unlike s.aOffers, which
    // another call may replace.
    const std::vector<Offer> aOffers = Enumerate();
    std::unique_lock lock(s.mutex);
    if (FindApp(s, pOrigin) == nullptr)
        return Fail(s, TWCC_SEQERROR);
    if (pSource == nullptr)
        return Fail(s, TWCC_BADVALUE);
    s.aOffers = aOffers;
    const auto itOffer = std::find_if(aOffers.begin(), aOffers.end(), [pSource](const Offer& o) {
        // An empty product name takes the first offer.
        return pSource->ProductName[0] == '\0' ||
            std::strncmp(o.identity.ProductName, pSource->ProductName, sizeof(TW_STR32)) == 0;
    });
    if (itOffer == aOffers.end())
        return Fail(s, TWCC_NODS);
    // As the real manager keeps one entry per source and application: opening a source that
    // the application has open uses that entry again, and a failure forgets it.
    TW_UINT32 dwId = 0;
    for (const auto& [dwOpenId, source] : s.open) {
        if (source.dwAppId == pOrigin->Id && source.strPath == itOffer->strPath)
            dwId = dwOpenId;
    }
    if (dwId == 0)
        dwId = s.dwNextSourceId++;
    lock.unlock();

    auto pModule = std::make_shared<CSourceModule>();
    if (!pModule->Load(itOffer->strPath)) {
        lock.lock();
        return Fail(s, TWCC_NODS);
    }
    *pSource = itOffer->identity;
    // Set before MSG_OPENDS, so the source sees the Id it will be addressed by.
    pSource->Id = dwId;
    const TW_UINT16 wResult = pModule->Call(pOrigin, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, pSource);
    if (wResult != TWRC_SUCCESS) {
        // Keep the source's reason: the application asks the manager once the source is gone.
        TW_STATUS twStatus{};
        pModule->Call(pOrigin, DG_CONTROL, DAT_STATUS, MSG_GET, &twStatus);
        pModule.reset();
        lock.lock();
        s.open.erase(dwId);
        s.wCondition = twStatus.ConditionCode;
        return wResult;
    }
    lock.lock();
    // For a reopened source this releases the earlier module only after the new one is loaded, so
    // the library stays in memory throughout.
    s.open[dwId] = OpenSource{pOrigin->Id, *pSource, std::move(pModule), itOffer->strPath};
    s.wCondition = TWCC_SUCCESS;
    return TWRC_SUCCESS;
}

TW_UINT16 OnCloseDS(pTW_IDENTITY pOrigin, TW_IDENTITY* pSource)
{
    ManagerState& s = State();
    std::unique_lock lock(s.mutex);
    if (FindApp(s, pOrigin) == nullptr)
        return Fail(s, TWCC_SEQERROR);
    if (pSource == nullptr)
        return Fail(s, TWCC_BADVALUE);
    const auto it = s.open.find(+pSource->Id);
    if (it == s.open.end() || it->second.dwAppId != pOrigin->Id)
        return Fail(s, TWCC_NODS);
    // This copy keeps the module loaded during the call and until return, past the erase below.
    const std::shared_ptr<CSourceModule> pModule = it->second.pModule;
    lock.unlock();
    const TW_UINT16 wResult = pModule->Call(pOrigin, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, pSource);
    lock.lock();
    // If the source refuses, the entry stays and the application can still ask the source for its
    // status.
    if (wResult == TWRC_SUCCESS)
        s.open.erase(+pSource->Id);  // the last reference unloads it
    return wResult;
}

TW_UINT16 OnRegisterCallback(pTW_IDENTITY pOrigin, TW_UINT16 MSG, const TW_CALLBACK* pCallback)
{
    ManagerState& s = State();
    std::lock_guard lock(s.mutex);
    AppRecord* pApp = FindApp(s, pOrigin);
    if (pApp == nullptr)
        return Fail(s, TWCC_SEQERROR);
    if (MSG != MSG_REGISTER_CALLBACK)
        return Fail(s, TWCC_BADPROTOCOL);
    if (pCallback == nullptr)
        return Fail(s, TWCC_BADVALUE);
    pApp->callback = *pCallback;
    s.wCondition = TWCC_SUCCESS;
    return TWRC_SUCCESS;
}

// A source's notification: recorded, then handed to the application's callback.
TW_UINT16 OnNotification(pTW_IDENTITY pOrigin, pTW_IDENTITY pDest, TW_UINT16 MSG)
{
    ManagerState& s = State();
    std::unique_lock lock(s.mutex);
    if (pOrigin == nullptr || pDest == nullptr)
        return Fail(s, TWCC_BADVALUE);
    // Recorded before looking for a callback, so it is kept even for an unknown application or one
    // without a callback.
    s.aNotifications.push_back({pOrigin->Id, pDest->Id, MSG});
    AppRecord* pApp = FindApp(s, pDest);
    if (pApp == nullptr || !pApp->callback || pApp->callback->CallBackProc == nullptr)
        return TWRC_SUCCESS;
    const auto pfnCallback = reinterpret_cast<DSMENTRYPROC>(pApp->callback->CallBackProc);
    lock.unlock();
    // The callback gets the source as origin and the application as destination; its result is not
    // used.
    pfnCallback(pOrigin, pDest, DG_CONTROL, DAT_NULL, MSG, nullptr);
    return TWRC_SUCCESS;
}

TW_UINT16 ForwardToSource(pTW_IDENTITY pOrigin, pTW_IDENTITY pDest, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG,
                          TW_MEMREF pData)
{
    ManagerState& s = State();
    std::unique_lock lock(s.mutex);
    if (FindApp(s, pOrigin) == nullptr)
        return Fail(s, TWCC_SEQERROR);
    const auto it = s.open.find(+pDest->Id);
    if (it == s.open.end()) {
        // A source that is not open: its status is the manager's own.
        if (DG == DG_CONTROL && DAT == DAT_STATUS && pData != nullptr) {
            // This is how an application learns why MSG_OPENDS failed while it still passes the
            // identity of the source it tried.
            auto* pStatus = static_cast<TW_STATUS*>(pData);
            pStatus->ConditionCode = s.wCondition;
            pStatus->Reserved = 0;
            return TWRC_SUCCESS;
        }
        return Fail(s, TWCC_BADDEST);
    }
    const std::shared_ptr<CSourceModule> pModule = it->second.pModule;
    lock.unlock();
    return pModule->Call(pOrigin, DG, DAT, MSG, pData);
}

}  // namespace

namespace kv::testdsm {
void CountLoad()
{
    ++g_nLoads;
}
void CountUnload()
{
    ++g_nUnloads;
}
}  // namespace kv::testdsm

KV_TESTDSM_EXPORT TW_UINT16 DSM_Entry(pTW_IDENTITY pOrigin, pTW_IDENTITY pDest, TW_UINT32 DG, TW_UINT16 DAT,
                                      TW_UINT16 MSG, TW_MEMREF pData)
{
    // These two come before the destination test: a notification names an application as
    // destination, and ForwardToSource would look for it among the open sources.
    if (DG == DG_CONTROL && DAT == DAT_NULL)
        return OnNotification(pOrigin, pDest, MSG);
    if (DG == DG_CONTROL && DAT == DAT_CALLBACK)
        return OnRegisterCallback(pOrigin, MSG, static_cast<const TW_CALLBACK*>(pData));
    if (pDest != nullptr)
        return ForwardToSource(pOrigin, pDest, DG, DAT, MSG, pData);
    if (DG == DG_CONTROL && DAT == DAT_PARENT)
        return OnParent(pOrigin, MSG);
    if (DG == DG_CONTROL && DAT == DAT_STATUS) {
        ManagerState& s = State();
        std::lock_guard lock(s.mutex);
        if (pData == nullptr)
            return Fail(s, TWCC_BADVALUE);
        auto* pStatus = static_cast<TW_STATUS*>(pData);
        // Reading does not reset the condition, and the caller need not be a registered
        // application.
        pStatus->ConditionCode = s.wCondition;
        pStatus->Reserved = 0;
        return TWRC_SUCCESS;
    }
    if (DG == DG_CONTROL && DAT == DAT_IDENTITY) {
        auto* pIdentity = static_cast<TW_IDENTITY*>(pData);
        switch (MSG) {
        case MSG_GETFIRST:
        case MSG_GETNEXT:
        case MSG_GETDEFAULT:
        case MSG_USERSELECT: return OnListSources(pOrigin, MSG, pIdentity);
        case MSG_OPENDS: return OnOpenDS(pOrigin, pIdentity);
        case MSG_CLOSEDS: return OnCloseDS(pOrigin, pIdentity);
        default: break;
        }
    }
    ManagerState& s = State();
    std::lock_guard lock(s.mutex);
    return Fail(s, TWCC_BADPROTOCOL);
}

KV_TESTDSM_EXPORT void KvTestDsm_AddSource(const char* pszPath)
{
    if (pszPath == nullptr)
        return;
    ManagerState& s = State();
    std::lock_guard lock(s.mutex);
    s.astrSources.emplace_back(pszPath);
}

KV_TESTDSM_EXPORT void KvTestDsm_ClearSources()
{
    ManagerState& s = State();
    std::lock_guard lock(s.mutex);
    // Sources from the environment remain, and so does the last scan's list that MSG_GETNEXT
    // walks.
    s.astrSources.clear();
}

KV_TESTDSM_EXPORT int KvTestDsm_GetNotifications(KvTestDsmNotification* pOut, int nMax)
{
    ManagerState& s = State();
    std::lock_guard lock(s.mutex);
    const int nCount = static_cast<int>(s.aNotifications.size());
    // A null pOut or an nMax of 0 copies nothing, and the total is still returned: with 5 stored
    // and nMax 2, two are copied and 5 is returned.
    for (int i = 0; pOut != nullptr && i < nCount && i < nMax; ++i)
        pOut[i] = s.aNotifications[i];
    return nCount;
}

KV_TESTDSM_EXPORT void KvTestDsm_ClearNotifications()
{
    ManagerState& s = State();
    std::lock_guard lock(s.mutex);
    s.aNotifications.clear();
}

// Scans count too: opening the only source and closing it gives 2 loads, one for the scan and one
// to keep, and 2 unloads.
KV_TESTDSM_EXPORT int KvTestDsm_LoadCount()
{
    return g_nLoads.load();
}

KV_TESTDSM_EXPORT int KvTestDsm_UnloadCount()
{
    return g_nUnloads.load();
}
