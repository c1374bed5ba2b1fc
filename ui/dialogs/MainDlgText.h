// Texts of the mailbox window: string-table entries whose "%s" and "%d" fields are filled in
// order. The values are inserted as they are, never read as a format, so a document name with
// "%" in it shows as it is.
#pragma once

#include "platform/WinTypes.h"
#include "resources/StringTable.h"

#include <initializer_list>
#include <string>

inline std::string FormatMainDlgText(UINT nID, std::initializer_list<std::string> values)
{
    const std::string strFormat = kv::res::LoadResString(nID);
    std::string strText;
    auto itValue = values.begin();
    for (std::string::size_type i = 0; i < strFormat.size(); ++i) {
        const bool bField = strFormat[i] == '%' && i + 1 < strFormat.size() &&
                            (strFormat[i + 1] == 's' || strFormat[i + 1] == 'd');
        if (bField && itValue != values.end()) {
            strText += *itValue++;
            ++i;
            continue;
        }
        strText += strFormat[i];
    }
    return strText;
}
