#include "twain/EntryPoint.h"

#include "caps/CapCondition.h"
#include "platform/Exception.h"
#include "twain/Condition.h"
#include "twain/DSApp.h"

#include <new>

TW_UINT16 DSEntryPoint(pTW_IDENTITY pOrigin, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF pData)
{
    if (GetDSApp() == nullptr) return TWRC_FAILURE;  // not started: nothing to answer with
    try {
        return Dispatch(Triplet{pOrigin, DG, DAT, MSG, pData});
    } catch (const CCapCondition& condition) {
        return FailWithCondition(condition.Code());
    } catch (const CMemoryException&) {
        return FailWithCondition(TWCC_LOWMEMORY);
    } catch (const std::bad_alloc&) {
        return FailWithCondition(TWCC_LOWMEMORY);
    } catch (...) {
        return FailWithCondition(TWCC_BUMMER);
    }
}
