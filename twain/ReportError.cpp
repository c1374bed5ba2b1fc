#include "twain/ReportError.h"

#include "log/DebugLog.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace {

struct ConditionText {
    TW_UINT16 wCondition;
    unsigned int nId;
};

// Condition codes and the string-table entries of their texts.
constexpr ConditionText kConditionTexts[] = {
    {TWCC_SUCCESS, IDS_COND_SUCCESS},
    {TWCC_BUMMER, IDS_COND_BUMMER},
    {TWCC_LOWMEMORY, IDS_COND_LOWMEMORY},
    {TWCC_NODS, IDS_COND_NODS},
    {TWCC_MAXCONNECTIONS, IDS_COND_MAXCONNECTIONS},
    {TWCC_OPERATIONERROR, IDS_COND_OPERATIONERROR},
    {TWCC_BADCAP, IDS_COND_BADCAP},
    {TWCC_BADPROTOCOL, IDS_COND_BADPROTOCOL},
    {TWCC_BADVALUE, IDS_COND_BADVALUE},
    {TWCC_SEQERROR, IDS_COND_SEQERROR},
};

}  // namespace

unsigned int ConditionTextId(TW_UINT16 wCondition)
{
    const auto it = std::find_if(std::begin(kConditionTexts), std::end(kConditionTexts),
                                 [wCondition](const ConditionText& e) { return e.wCondition == wCondition; });
    return it != std::end(kConditionTexts) ? it->nId : IDS_COND_UNKNOWN;
}

void ReportError(unsigned int nContextId, TW_UINT16 wCondition)
{
    const std::string strText =
        kv::res::LoadResString(nContextId) + kv::res::LoadResString(ConditionTextId(wCondition));
    const std::string strCaption = kv::res::LoadResString(IDS_ERR_CAPTION);
    DebugLogError("%s %s", strText.c_str(), strCaption.c_str());
}
