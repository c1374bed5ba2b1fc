#include "twain/SessionTexts.h"

#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "settings/Settings.h"

namespace {

std::string DoubleAmpersands(const std::string& strText)
{
    std::string strOut;
    for (const char c : strText) {
        strOut += c;
        if (c == '&')
            strOut += '&';
    }
    return strOut;
}

}  // namespace

std::string FormatWithText(UINT nID, const std::string& strArgument)
{
    return kv::res::FormatResString(nID, {strArgument});
}

std::string ScannerDisplayText(const CSettings& settings)
{
    const int nCurrent = settings.m_nCurrentScanner;
    if (nCurrent >= 0 && nCurrent < settings.GetScannerCount()) {
        const CScannerRecord& record = settings.Scanners()[static_cast<size_t>(nCurrent)];
        return DoubleAmpersands(record.m_strName + "(" + record.m_strServer + ")");
    }
    if (!settings.m_strServer.empty())
        return DoubleAmpersands(FormatWithText(IDS_NOT_REGISTERED, settings.m_strServer));
    return settings.m_strServer;
}
