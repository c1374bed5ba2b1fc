#include "mailbox/MailboxMessages.h"

#include "platform/MessageBox.h"
#include "resources/StringTable.h"

#include <cstdio>
#include <vector>

namespace kv::mailbox {

std::string LoadText(UINT nID)
{
    return kv::res::LoadResString(nID);
}

std::string FormatString(UINT nID, const std::string& strArgument)
{
    const std::string strFormat = LoadText(nID);
    // "%s" is counted although it is replaced, so there is room to spare: a 24-character format
    // and a 4-character name get 29 bytes for 27.
    std::vector<char> buffer(strFormat.size() + strArgument.size() + 1);
    // The format is our own string-table text with one %s.
    std::snprintf(buffer.data(), buffer.size(), strFormat.c_str(), strArgument.c_str());
    return buffer.data();
}

std::string FormatString(UINT nID, int nArgument)
{
    const std::string strFormat = LoadText(nID);
    // An int takes at most 11 characters.
    std::vector<char> buffer(strFormat.size() + 16);
    std::snprintf(buffer.data(), buffer.size(), strFormat.c_str(), nArgument);
    return buffer.data();
}

void ShowStopMessage(HWND hWnd, const std::string& strText)
{
    const std::string strCaption = LoadText(IDS_APP_NAME);
    ::MessageBox(hWnd, strText.c_str(), strCaption.empty() ? nullptr : strCaption.c_str(), MB_OK | MB_ICONSTOP);
}

}  // namespace kv::mailbox
