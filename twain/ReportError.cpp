#include "twain/ReportError.h"

#include "log/DebugLog.h"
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
    {TWCC_SUCCESS, 160},        {TWCC_BUMMER, 154},     {TWCC_LOWMEMORY, 156},
    {TWCC_NODS, 158},           {TWCC_MAXCONNECTIONS, 157}, {TWCC_OPERATIONERROR, 155},
    {TWCC_BADCAP, 151},         {TWCC_BADPROTOCOL, 152}, {TWCC_BADVALUE, 153},
    {TWCC_SEQERROR, 159},
};
constexpr unsigned int kUnknownConditionText = 161;
constexpr unsigned int kCaptionText = 150;

}  // namespace

unsigned int ConditionTextId(TW_UINT16 wCondition)
{
    const auto it = std::find_if(std::begin(kConditionTexts), std::end(kConditionTexts),
                                 [wCondition](const ConditionText& e) { return e.wCondition == wCondition; });
    return it != std::end(kConditionTexts) ? it->nId : kUnknownConditionText;
}

void ReportError(unsigned int nContextId, TW_UINT16 wCondition)
{
    const std::string strText =
        kv::res::LoadResString(nContextId) + kv::res::LoadResString(ConditionTextId(wCondition));
    const std::string strCaption = kv::res::LoadResString(kCaptionText);
    DebugLogError("%s %s", strText.c_str(), strCaption.c_str());
}
