#include "mailbox/MailboxError.h"

#include "platform/inet/WinInetDefs.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"

namespace kv::mailbox {

CMailboxError InternetError(DWORD dwError, const std::string& strServerText)
{
    CMailboxError error;
    error.m_condition = EMailboxCondition::Internet;
    error.m_dwError = dwError;
    if (dwError == ERROR_INTERNET_CONNECTION_RESET) {
        error.m_nMessageId = IDS_FTP_CONNECTION_CUT;
    } else if (!strServerText.empty()) {
        error.m_strServerText = strServerText;
    } else {
        error.m_nMessageId = IDS_FTP_ERROR;
        error.m_args = {std::to_string(dwError)};
    }
    return error;
}

CMailboxError TableError(EMailboxCondition condition, UINT nMessageId, std::vector<std::string> args)
{
    CMailboxError error;
    error.m_condition = condition;
    error.m_nMessageId = nMessageId;
    error.m_args = std::move(args);
    return error;
}

std::string MailboxErrorText(const CMailboxError& error)
{
    if (!error)
        return {};
    if (error.m_nMessageId == 0)
        return error.m_strServerText;
    return kv::res::FormatResString(error.m_nMessageId, error.m_args);
}

}  // namespace kv::mailbox
