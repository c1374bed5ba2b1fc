/*
 * Gives a test its own folders and environment variables, and plays the application side of TWAIN
 * against the test DSM. CTwainTestEnvironment changes the variables and puts them back at the end.
 * CTwainApp loads the DSM library, looks up its functions by name and sends triplets through
 * DSM_Entry, with the source's identity as destination or with none for the manager itself. Its
 * open flags follow the successful calls and tell the destructor what is left to close. Callback
 * messages are kept outside the objects, in a map shared by the whole process and guarded by a
 * mutex.
 */
#include "TwainHost.h"

#include <dlfcn.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>

namespace kv::twainhost {

std::string BuiltSourcePath()
{
    return KV_BUILT_SOURCE_PATH;
}

std::string BuiltDsmPath()
{
    return KV_BUILT_DSM_PATH;
}

// ---------------------------------------------------------------------------
// CTwainTestEnvironment

namespace {

int RemoveEntry(const char* pszPath, const struct stat*, int, struct FTW*)
{
    // nftw goes on while this returns 0, so the first entry that cannot be removed ends the walk.
    return remove(pszPath);
}

std::string MakeFolder(const std::string& strPath)
{
    if (mkdir(strPath.c_str(), 0700) != 0)
        throw std::runtime_error("cannot create " + strPath);
    return strPath;
}

}  // namespace

CTwainTestEnvironment::CTwainTestEnvironment()
{
    // An empty TMPDIR counts as not set, and /tmp is used.
    const char* pszTmp = std::getenv("TMPDIR");
    std::string strTemplate = std::string(pszTmp && *pszTmp ? pszTmp : "/tmp") + "/kv-twain-XXXXXX";
    if (mkdtemp(strTemplate.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    m_strRoot = strTemplate;
    m_strSystem = MakeFolder(m_strRoot + "/system");
    m_strUser = MakeFolder(m_strRoot + "/user");
    m_strRuntime = MakeFolder(m_strRoot + "/run");
    Set("KV_SYSTEM_DIR", m_strSystem);
    Set("KV_USER_DIR", m_strUser);
    Set("KV_RUNTIME_DIR", m_strRuntime);
    Set("KV_TWAIN_DSM", BuiltDsmPath());
}

CTwainTestEnvironment::~CTwainTestEnvironment()
{
    // Goes backwards so that the oldest value wins when a variable was set twice: for "a" changed
    // to "b" and then "c", the saved values are "a" and "b", and restoring "b" first leaves "a" at
    // the end.
    for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
        if (it->bWasSet)
            setenv(it->strName.c_str(), it->strValue.c_str(), 1);
        else
            unsetenv(it->strName.c_str());
    }
    // FTW_DEPTH visits the contents before their folder, because remove needs an empty folder.
    // FTW_PHYS does not follow symbolic links, so their targets stay untouched. At most 16 folders
    // are held open at a time.
    nftw(m_strRoot.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

void CTwainTestEnvironment::Set(const char* pszName, const std::string& strValue)
{
    // The old value is copied before setenv runs, since that call may invalidate the pointer from
    // getenv. The flag keeps a variable that was not set apart from one that was empty.
    const char* pszOld = std::getenv(pszName);
    m_saved.push_back({pszName, pszOld != nullptr, pszOld ? pszOld : ""});
    setenv(pszName, strValue.c_str(), 1);
}

void CTwainTestEnvironment::WriteDebugConfig(unsigned int nMode, unsigned int nSize, unsigned int nGenerations) const
{
    std::ofstream out(m_strSystem + "/QalTwDebug.ini", std::ios::trunc);
    out << "[DebugLog]\nMode=" << nMode << "\nSize=" << nSize << "\nGeneration=" << nGenerations
        << "\nPath=" << m_strSystem << "\n";
}

std::string CTwainTestEnvironment::LogPath() const
{
    return m_strSystem + "/QalTwDS.log";
}

std::vector<std::string> CTwainTestEnvironment::LogLines() const
{
    std::vector<std::string> astrLines;
    std::ifstream in(LogPath(), std::ios::binary);
    std::string strLine;
    while (std::getline(in, strLine)) {
        // getline removes only the line feed, and binary mode leaves the carriage return in place:
        // "x\r\n" arrives as "x\r" and is stored as "x". Blank lines are kept as empty entries.
        if (!strLine.empty() && strLine.back() == '\r')
            strLine.pop_back();
        astrLines.push_back(strLine);
    }
    return astrLines;
}

// ---------------------------------------------------------------------------
// CTwainApp

namespace {

// Notifications that reached each application's callback, by application Id.
std::mutex g_callbackMutex;
// Entries are not removed when an application object ends, so a later one that gets the same Id in
// this process also sees the earlier messages.
std::map<TW_UINT32, std::vector<TW_UINT16>> g_callbackMessages;

TW_UINT16 RecordingCallback(pTW_IDENTITY /*pOrigin*/, pTW_IDENTITY pDest, TW_UINT32 /*DG*/, TW_UINT16 /*DAT*/,
                            TW_UINT16 MSG, TW_MEMREF /*pData*/)
{
    if (pDest == nullptr)
        return TWRC_FAILURE;
    std::lock_guard lock(g_callbackMutex);
    // The unary plus makes a temporary copy of the Id, so the map's reference parameter does not
    // bind to the field inside the TWAIN structure.
    g_callbackMessages[+pDest->Id].push_back(MSG);
    return TWRC_SUCCESS;
}

// strncpy writes no terminator when the text fills the space, so the last byte is set separately.
// With nSize 34 at most 33 characters are kept; longer text is cut. It also fills the rest of the
// field with zeros.
void CopyText(char* pszDest, std::size_t nSize, const std::string& strText)
{
    std::strncpy(pszDest, strText.c_str(), nSize - 1);
    pszDest[nSize - 1] = '\0';
}

}  // namespace

CTwainApp::CTwainApp(const std::string& strProductName, const std::string& strSourcePath)
    : m_strSourcePath(strSourcePath)
{
    // RTLD_NOW reports unresolved symbols here and not at some later call.
    m_hDsm = dlopen(BuiltDsmPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m_hDsm == nullptr)
        throw std::runtime_error(std::string("cannot load the test DSM: ") + dlerror());
    m_pfnDsmEntry = Symbol<DSMENTRYPROC>("DSM_Entry");
    // dlopen returns the same library when it is already loaded in this process, so the list may
    // still hold an earlier application's source. It is cleared before this one is added.
    Symbol<KvTestDsmClearSourcesProc>("KvTestDsm_ClearSources")();
    Symbol<KvTestDsmAddSourceProc>("KvTestDsm_AddSource")(m_strSourcePath.c_str());

    m_twIdentity.Version.MajorNum = 1;
    m_twIdentity.Version.Language = TWLG_USA;
    m_twIdentity.Version.Country = TWCY_USA;
    CopyText(m_twIdentity.Version.Info, sizeof(TW_STR32), "test");
    m_twIdentity.ProtocolMajor = 1;
    m_twIdentity.ProtocolMinor = 8;
    // DF_APP2 is the flag with which an application announces TWAIN 2 support, independent of the
    // protocol number given above.
    m_twIdentity.SupportedGroups = DG_CONTROL | DG_IMAGE | DF_APP2;
    CopyText(m_twIdentity.Manufacturer, sizeof(TW_STR32), "Korvel tests");
    CopyText(m_twIdentity.ProductFamily, sizeof(TW_STR32), "Harness");
    CopyText(m_twIdentity.ProductName, sizeof(TW_STR32), strProductName);
}

CTwainApp::~CTwainApp()
{
    // The order matters: the source is closed through the manager, and both closing calls run code
    // in the DSM library, so that library is released last. The results are not checked, as a
    // destructor has nobody to report them to.
    if (m_bSourceOpen)
        CloseDS();
    if (m_bDsmOpen)
        CloseDSM();
    ReleaseSource();
    dlclose(m_hDsm);
}

// Throws instead of returning null, so callers can call the result at once. T must match the
// exported function's real signature, which the cast cannot check, and the pointer is valid only
// while the library stays loaded.
template <typename T>
T CTwainApp::Symbol(const char* pszName) const
{
    void* pfn = dlsym(m_hDsm, pszName);
    if (pfn == nullptr)
        throw std::runtime_error(std::string("test DSM lacks ") + pszName);
    return reinterpret_cast<T>(pfn);
}

TW_UINT16 CTwainApp::OpenDSM()
{
    const TW_UINT16 wResult = SendToDsm(DG_CONTROL, DAT_PARENT, MSG_OPENDSM, nullptr);
    if (wResult == TWRC_SUCCESS)
        m_bDsmOpen = true;
    return wResult;
}

TW_UINT16 CTwainApp::CloseDSM()
{
    const TW_UINT16 wResult = SendToDsm(DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, nullptr);
    // After a failed close the flag stays set, so the destructor tries once more.
    if (wResult == TWRC_SUCCESS)
        m_bDsmOpen = false;
    return wResult;
}

TW_UINT16 CTwainApp::OpenDS(const std::string& strProductName)
{
    // Starts from an empty identity so that no field of a previously opened source, such as its
    // Id, is sent along with the new name.
    m_twSource = TW_IDENTITY{};
    CopyText(m_twSource.ProductName, sizeof(TW_STR32), strProductName);
    const TW_UINT16 wResult = SendToDsm(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &m_twSource);
    if (wResult == TWRC_SUCCESS)
        m_bSourceOpen = true;
    return wResult;
}

TW_UINT16 CTwainApp::CloseDS()
{
    const TW_UINT16 wResult = SendToDsm(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &m_twSource);
    if (wResult == TWRC_SUCCESS)
        m_bSourceOpen = false;
    return wResult;
}

TW_UINT16 CTwainApp::Send(TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF pData)
{
    // The destination is never null here, even before OpenDS(), when the identity is still all
    // zeros.
    return m_pfnDsmEntry(&m_twIdentity, &m_twSource, DG, DAT, MSG, pData);
}

TW_UINT16 CTwainApp::SendToDsm(TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF pData)
{
    // A null destination is how TWAIN addresses the manager and not a source. OpenDS() and
    // CloseDS() also go this way and pass the source's identity as data.
    return m_pfnDsmEntry(&m_twIdentity, nullptr, DG, DAT, MSG, pData);
}

TW_UINT16 CTwainApp::SourceCondition()
{
    // The result 0xFFFF means that the status query itself failed, which keeps it apart from a
    // condition code that was actually delivered.
    TW_STATUS twStatus{0xFFFF, 0xFFFF};
    if (Send(DG_CONTROL, DAT_STATUS, MSG_GET, &twStatus) != TWRC_SUCCESS)
        return 0xFFFF;
    return twStatus.ConditionCode;
}

TW_UINT16 CTwainApp::DsmCondition()
{
    TW_STATUS twStatus{0xFFFF, 0xFFFF};
    if (SendToDsm(DG_CONTROL, DAT_STATUS, MSG_GET, &twStatus) != TWRC_SUCCESS)
        return 0xFFFF;
    return twStatus.ConditionCode;
}

TW_UINT16 CTwainApp::CallSourceDirect(pTW_IDENTITY pOrigin, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF pData)
{
    // dlopen counts references. If the module is already loaded, this call reaches the same
    // instance and its state, and the dlclose below gives back only this one reference.
    void* hSource = dlopen(m_strSourcePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (hSource == nullptr)
        throw std::runtime_error(std::string("cannot load the source: ") + dlerror());
    const auto pfnEntry = reinterpret_cast<DSENTRYPROC>(dlsym(hSource, "DS_Entry"));
    // A module without DS_Entry also gives TWRC_FAILURE, so this result alone does not prove that
    // the source was reached.
    const TW_UINT16 wResult = pfnEntry ? pfnEntry(pOrigin, DG, DAT, MSG, pData) : TWRC_FAILURE;
    dlclose(hSource);
    return wResult;
}

void CTwainApp::HoldSource()
{
    // Takes at most one reference however often it is called, so a single ReleaseSource() gives it
    // back.
    if (m_hHeldSource != nullptr)
        return;
    m_hHeldSource = dlopen(m_strSourcePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m_hHeldSource == nullptr)
        throw std::runtime_error(std::string("cannot load the source: ") + dlerror());
}

void CTwainApp::ReleaseSource()
{
    if (m_hHeldSource == nullptr)
        return;
    dlclose(m_hHeldSource);
    m_hHeldSource = nullptr;
}

// This goes to the source's identity through the manager, so OpenDS() has to come first. The
// function pointer is cast because the TWAIN structure carries it as a plain memory reference; the
// other fields stay zero.
TW_UINT16 CTwainApp::RegisterCallback()
{
    TW_CALLBACK twCallback{};
    twCallback.CallBackProc = reinterpret_cast<TW_MEMREF>(&RecordingCallback);
    return Send(DG_CONTROL, DAT_CALLBACK, MSG_REGISTER_CALLBACK, &twCallback);
}

std::vector<TW_UINT16> CTwainApp::CallbackMessages() const
{
    // The list is copied under the lock, so messages arriving later on another thread do not
    // change what the caller holds. The Id is the one the manager assigned in OpenDSM(). find is
    // used because operator[] would add an empty entry.
    std::lock_guard lock(g_callbackMutex);
    const auto it = g_callbackMessages.find(+m_twIdentity.Id);
    return it == g_callbackMessages.end() ? std::vector<TW_UINT16>{} : it->second;
}

std::vector<KvTestDsmNotification> CTwainApp::Notifications() const
{
    const auto pfnGet = Symbol<KvTestDsmGetNotificationsProc>("KvTestDsm_GetNotifications");
    // The first call passes no buffer and only asks for the count; the second one fills the
    // buffer.
    std::vector<KvTestDsmNotification> aOut(static_cast<std::size_t>(pfnGet(nullptr, 0)));
    const int nCount = pfnGet(aOut.data(), static_cast<int>(aOut.size()));
    // The number may change between the two calls. With room for 3, an answer of 2 shortens the
    // list to 2, while an answer of 5 leaves it at 3.
    aOut.resize(std::min(aOut.size(), static_cast<std::size_t>(nCount)));
    return aOut;
}

void CTwainApp::ClearNotifications()
{
    // Empties the manager's list only; the messages that CallbackMessages() returns are stored
    // separately and stay.
    Symbol<KvTestDsmClearNotificationsProc>("KvTestDsm_ClearNotifications")();
}

int CTwainApp::LoadCount() const
{
    return Symbol<KvTestDsmCountProc>("KvTestDsm_LoadCount")();
}

int CTwainApp::UnloadCount() const
{
    return Symbol<KvTestDsmCountProc>("KvTestDsm_UnloadCount")();
}

}  // namespace kv::twainhost
