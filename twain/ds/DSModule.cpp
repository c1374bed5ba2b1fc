// The loadable data source: its one export, DS_Entry, and the application object that lives
// from the library's load to its unload.
#include "twain/DSApp.h"
#include "twain/EntryPoint.h"

namespace {

// Starts the application object when the library is loaded and stops it at unload.
class CModuleLifetime {
public:
    CModuleLifetime() { m_app.InitInstance(); }
    ~CModuleLifetime() { m_app.ExitInstance(); }
    CModuleLifetime(const CModuleLifetime&) = delete;
    CModuleLifetime& operator=(const CModuleLifetime&) = delete;

private:
    CDSApp m_app;
};

CModuleLifetime theModule;

}  // namespace

extern "C" __attribute__((visibility("default"))) TW_UINT16 DS_Entry(pTW_IDENTITY pOrigin, TW_UINT32 DG, TW_UINT16 DAT,
                                                                     TW_UINT16 MSG, TW_MEMREF pData)
{
    return DSEntryPoint(pOrigin, DG, DAT, MSG, pData);
}
