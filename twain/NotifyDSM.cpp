// Notifications to the application through the Data Source Manager.
#include "twain/DataSource.h"

#include "platform/Environment.h"
#include "ui/StringTable.h"

#include <dlfcn.h>

namespace {
constexpr unsigned int IDS_DSM_LIBRARY = 100;  // the manager's library
constexpr unsigned int IDS_DSM_ENTRY = 101;    // "DSM_Entry"
}  // namespace

// Loads the manager library (KV_TWAIN_DSM when set), calls its DSM_Entry with
// DG_CONTROL/DAT_NULL/wMsg from the source to the application, and releases the library.
// The answer is not looked at; a missing library or entry point is passed over.
void CDataSource::NotifyDSM(TW_UINT16 wMsg)
{
    std::string strLibrary = kv::platform::GetEnv("KV_TWAIN_DSM");
    if (strLibrary.empty()) strLibrary = kv::ui::LoadResString(IDS_DSM_LIBRARY);
    void* hDsm = dlopen(strLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (hDsm == nullptr) return;
    const std::string strEntry = kv::ui::LoadResString(IDS_DSM_ENTRY);
    if (void* pfn = dlsym(hDsm, strEntry.c_str())) {
        const auto pfnDsmEntry = reinterpret_cast<DSMENTRYPROC>(pfn);
        pfnDsmEntry(&m_twSourceIdentity, &m_twAppIdentity, DG_CONTROL, DAT_NULL, wMsg, nullptr);
    }
    dlclose(hDsm);
}
