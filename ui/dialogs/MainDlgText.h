// Texts of the mailbox window: string-table entries whose "%s" and "%d" fields are filled in
// order by the string table's one filler. The values are inserted as they are, never read as a
// format, so a document name with "%" in it shows as it is.
#pragma once

#include "platform/WinTypes.h"
#include "resources/StringTable.h"

#include <string>
#include <vector>

inline std::string FormatMainDlgText(UINT nID, const std::vector<std::string>& values)
{
    return kv::res::FormatResString(nID, values);
}
