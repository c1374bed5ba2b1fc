// A Data Source Manager of our own for tests and tools (libkvtestdsm.so).
//
// Applications call its DSM_Entry exactly as they call the real Linux DSM: DAT_PARENT
// MSG_OPENDSM/MSG_CLOSEDSM, DAT_IDENTITY MSG_GETFIRST/MSG_GETNEXT/MSG_GETDEFAULT/
// MSG_USERSELECT/MSG_OPENDS/MSG_CLOSEDS, DAT_STATUS with no destination, DAT_CALLBACK
// MSG_REGISTER_CALLBACK, and any other triplet with a destination, which goes to that
// source's DS_Entry. Sources call its DSM_Entry with DG_CONTROL/DAT_NULL and MSG_XFERREADY,
// MSG_CLOSEDSREQ or MSG_CLOSEDSOK; each is recorded and handed to the application's callback.
//
// Sources come from KvTestDsm_AddSource and from KV_TESTDSM_SOURCES (paths separated by ':';
// a folder stands for the regular files below it whose names contain ".ds"). Unlike the real
// manager, nothing is ever read from the system's TWAIN folder.
#pragma once

#include "protocol/TwainTypes.h"

// Items of the TWAIN 2 manager protocol that a 1.8 source never sees.
inline constexpr TW_UINT16 DAT_CALLBACK = 0x0010;
inline constexpr TW_UINT16 MSG_REGISTER_CALLBACK = 0x0902;
inline constexpr TW_UINT32 DF_APP2 = 0x10000000;

#pragma pack(push, 2)
struct TW_CALLBACK {
    TW_MEMREF CallBackProc;  // a DSMENTRYPROC-shaped function of the application
    TW_UINT32 RefCon;
    TW_INT16 Message;
};
#pragma pack(pop)
static_assert(sizeof(TW_CALLBACK) == sizeof(void*) + 6);

// One DAT_NULL notification from a source.
struct KvTestDsmNotification {
    TW_UINT32 dwSourceId;  // origin of the call
    TW_UINT32 dwAppId;     // destination
    TW_UINT16 wMsg;
};

extern "C" {
TW_UINT16 DSM_Entry(pTW_IDENTITY pOrigin, pTW_IDENTITY pDest, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG,
                    TW_MEMREF pData);

// Adds a data source file (or a folder of them) to the sources the manager offers.
void KvTestDsm_AddSource(const char* pszPath);
// Forgets every added source (sources still open stay open).
void KvTestDsm_ClearSources();
// The notifications received so far, oldest first: copies up to nMax, answers how many there are.
int KvTestDsm_GetNotifications(KvTestDsmNotification* pOut, int nMax);
void KvTestDsm_ClearNotifications();
// How often a data source module has been loaded and unloaded by the manager.
int KvTestDsm_LoadCount();
int KvTestDsm_UnloadCount();
}

// Function-pointer types for callers that load the manager with dlopen.
using KvTestDsmAddSourceProc = void (*)(const char*);
using KvTestDsmClearSourcesProc = void (*)();
using KvTestDsmGetNotificationsProc = int (*)(KvTestDsmNotification*, int);
using KvTestDsmClearNotificationsProc = void (*)();
using KvTestDsmCountProc = int (*)();
