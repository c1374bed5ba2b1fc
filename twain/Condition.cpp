/*
 * Stores a condition code in the application object, if there is one, and lets a handler set the
 * code and return its failure in a single statement.
 */
#include "twain/Condition.h"

#include "twain/DSApp.h"
#include "twain/ReportError.h"

void SetConditionCode(TW_UINT16 wCondition)
{
    if (CDSApp* pApp = GetDSApp())
        pApp->SetConditionCode(wCondition);
}

TW_UINT16 FailWithCondition(TW_UINT16 wCondition)
{
    SetConditionCode(wCondition);
    return TWRC_FAILURE;
}

TW_UINT16 FailAndReport(unsigned int nContextId, TW_UINT16 wCondition)
{
    SetConditionCode(wCondition);
    ReportError(nContextId, wCondition);
    return TWRC_FAILURE;
}
