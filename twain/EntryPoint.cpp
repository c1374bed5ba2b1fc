#include "twain/EntryPoint.h"

#include "twain/DSApp.h"
#include "twain/EntryGuard.h"

TW_UINT16 DSEntryPoint(pTW_IDENTITY pOrigin, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF pData)
{
    if (GetDSApp() == nullptr) return TWRC_FAILURE;  // not started: nothing to answer with
    return CallGuarded([&] { return Dispatch(Triplet{pOrigin, DG, DAT, MSG, pData}); });
}
