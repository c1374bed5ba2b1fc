// kv-host: a minimal TWAIN application. Loads a Data Source Manager (our test DSM by
// default, or the real libtwaindsm.so), lists the sources it offers, opens the Korvel
// data source, prints its identity and status, and closes it again.
//
//   kv-host [--dsm <manager library>] [--ds <data source file or folder>]
//
// With our test DSM the source is offered from --ds (default: the installed source when this
// tool is installed, else the one built beside it); the real manager finds installed sources
// in its own folder. Without --dsm an installed tool uses the system's real manager when it
// has one, else the test DSM installed in the private library folder.
#include "testdsm/TestDsm.h"
#include "tools/common/ToolPaths.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char* GroupNames(TW_UINT32 dwGroups, char* pszBuffer, std::size_t nSize)
{
    std::snprintf(pszBuffer, nSize, "%s%s%s", (dwGroups & DG_CONTROL) ? "DG_CONTROL " : "",
                  (dwGroups & DG_IMAGE) ? "DG_IMAGE " : "", (dwGroups & DG_AUDIO) ? "DG_AUDIO " : "");
    return pszBuffer;
}

// A TW_STR32 printed safely even when its terminator is missing.
std::string Text(const TW_STR32& str)
{
    return std::string(str, strnlen(str, sizeof(TW_STR32)));
}

void PrintIdentity(const TW_IDENTITY& id)
{
    char szGroups[64];
    std::printf("  Id               %u\n", id.Id);
    std::printf("  Version          %u.%u \"%s\" (language %u, country %u)\n", id.Version.MajorNum, id.Version.MinorNum,
                Text(id.Version.Info).c_str(), id.Version.Language, id.Version.Country);
    std::printf("  Protocol         %u.%u\n", id.ProtocolMajor, id.ProtocolMinor);
    std::printf("  SupportedGroups  0x%08X %s\n", id.SupportedGroups,
                GroupNames(id.SupportedGroups, szGroups, sizeof szGroups));
    std::printf("  Manufacturer     %s\n", Text(id.Manufacturer).c_str());
    std::printf("  ProductFamily    %s\n", Text(id.ProductFamily).c_str());
    std::printf("  ProductName      %s\n", Text(id.ProductName).c_str());
}

int Usage()
{
    std::fprintf(stderr, "usage: kv-host [--dsm <manager library>] [--ds <data source>]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string strDsm;
    std::string strSource;
    for (int i = 1; i < argc; ++i) {
        const std::string strArg = argv[i];
        if (strArg == "--dsm" && i + 1 < argc)
            strDsm = argv[++i];
        else if (strArg == "--ds" && i + 1 < argc)
            strSource = argv[++i];
        else
            return Usage();
    }
    if (strDsm.empty())
        strDsm = kv::tools::DefaultDsmPath();
    if (strSource.empty())
        strSource = kv::tools::DefaultSourcePath();

    void* hDsm = dlopen(strDsm.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (hDsm == nullptr) {
        std::fprintf(stderr, "kv-host: cannot load the manager %s: %s\n", strDsm.c_str(), dlerror());
        return 1;
    }
    const auto pfnDsmEntry = reinterpret_cast<DSMENTRYPROC>(dlsym(hDsm, "DSM_Entry"));
    if (pfnDsmEntry == nullptr) {
        std::fprintf(stderr, "kv-host: %s has no DSM_Entry\n", strDsm.c_str());
        return 1;
    }
    // The source's notifications must reach this same manager.
    setenv("KV_TWAIN_DSM", strDsm.c_str(), 0);
    std::printf("Data Source Manager  %s\n", strDsm.c_str());
    if (const auto pfnAdd = reinterpret_cast<KvTestDsmAddSourceProc>(dlsym(hDsm, "KvTestDsm_AddSource"))) {
        pfnAdd(strSource.c_str());
        std::printf("Data source          %s\n", strSource.c_str());
    }

    TW_IDENTITY twApp{};
    twApp.Version.MajorNum = 1;
    twApp.Version.Language = TWLG_USA;
    twApp.Version.Country = TWCY_USA;
    std::strcpy(twApp.Version.Info, "kv-host");
    twApp.ProtocolMajor = 1;
    twApp.ProtocolMinor = 8;
    twApp.SupportedGroups = DG_CONTROL | DG_IMAGE | DF_APP2;
    std::strcpy(twApp.Manufacturer, "Verdane");
    std::strcpy(twApp.ProductFamily, "Tools");
    std::strcpy(twApp.ProductName, "kv-host");

    int nExit = 1;
    TW_UINT32 hParent = 0;
    if (pfnDsmEntry(&twApp, nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &hParent) != TWRC_SUCCESS) {
        std::fprintf(stderr, "kv-host: MSG_OPENDSM failed\n");
        dlclose(hDsm);
        return 1;
    }
    std::printf("Application Id       %u\n\nSources offered:\n", twApp.Id);
    TW_IDENTITY twOffer{};
    for (TW_UINT16 wMsg = MSG_GETFIRST;
         pfnDsmEntry(&twApp, nullptr, DG_CONTROL, DAT_IDENTITY, wMsg, &twOffer) == TWRC_SUCCESS; wMsg = MSG_GETNEXT)
        std::printf("  %s (%s, %s)\n", Text(twOffer.ProductName).c_str(), Text(twOffer.Manufacturer).c_str(),
                    Text(twOffer.ProductFamily).c_str());

    TW_IDENTITY twSource{};
    std::strcpy(twSource.ProductName, "Korvel 7020K");
    TW_STATUS twStatus{};
    if (pfnDsmEntry(&twApp, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &twSource) != TWRC_SUCCESS) {
        pfnDsmEntry(&twApp, nullptr, DG_CONTROL, DAT_STATUS, MSG_GET, &twStatus);
        std::fprintf(stderr, "kv-host: MSG_OPENDS failed, condition code %u\n", twStatus.ConditionCode);
    } else {
        TW_IDENTITY twIdentity{};
        if (pfnDsmEntry(&twApp, &twSource, DG_CONTROL, DAT_IDENTITY, MSG_GET, &twIdentity) == TWRC_SUCCESS) {
            std::printf("\nOpened the source; its identity (%zu bytes):\n", sizeof twIdentity);
            PrintIdentity(twIdentity);
        }
        pfnDsmEntry(&twApp, &twSource, DG_CONTROL, DAT_STATUS, MSG_GET, &twStatus);
        std::printf("  ConditionCode    %u\n", twStatus.ConditionCode);
        const TW_UINT16 wClose = pfnDsmEntry(&twApp, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &twSource);
        std::printf("\nClosed the source: %s\n", wClose == TWRC_SUCCESS ? "TWRC_SUCCESS" : "TWRC_FAILURE");
        nExit = wClose == TWRC_SUCCESS ? 0 : 1;
    }
    pfnDsmEntry(&twApp, nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &hParent);
    dlclose(hDsm);
    return nExit;
}
