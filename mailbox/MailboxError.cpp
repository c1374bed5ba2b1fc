#include "mailbox/MailboxError.h"

#include "platform/inet/InternetException.h"
#include "platform/inet/WinInetDefs.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"

#include <algorithm>
#include <iterator>

namespace {

struct InternetText {
    DWORD dwError;
    UINT nMessageId;
};

// Internet error numbers and the string-table texts that put them in words.
constexpr InternetText kInternetTexts[] = {
    {ERROR_INTERNET_TIMEOUT, IDS_INET_TIMEOUT},
    {ERROR_INTERNET_EXTENDED_ERROR, IDS_INET_EXTENDED_ERROR},
    {ERROR_INTERNET_INTERNAL_ERROR, IDS_INET_INTERNAL_ERROR},
    {ERROR_INTERNET_NAME_NOT_RESOLVED, IDS_INET_NAME_NOT_RESOLVED},
    {ERROR_INTERNET_INVALID_OPTION, IDS_INET_INVALID_OPTION},
    {ERROR_INTERNET_INCORRECT_PASSWORD, IDS_INET_INCORRECT_PASSWORD},
    {ERROR_INTERNET_OPERATION_CANCELLED, IDS_INET_OPERATION_CANCELLED},
    {ERROR_INTERNET_INCORRECT_HANDLE_STATE, IDS_INET_INCORRECT_HANDLE_STATE},
    {ERROR_INTERNET_CANNOT_CONNECT, IDS_INET_CANNOT_CONNECT},
    {ERROR_INTERNET_CONNECTION_ABORTED, IDS_INET_CONNECTION_ABORTED},
    {ERROR_INTERNET_CONNECTION_RESET, IDS_INET_CONNECTION_RESET},
    {ERROR_FTP_TRANSFER_IN_PROGRESS, IDS_INET_TRANSFER_IN_PROGRESS},
    {ERROR_INTERNET_SECURITY_CHANNEL_ERROR, IDS_INET_SECURITY_CHANNEL_ERROR},
    {ERROR_INTERNET_INVALID_CA, IDS_INET_INVALID_CA},
    {ERROR_INTERNET_SEC_INVALID_CERT, IDS_INET_SEC_INVALID_CERT},
    {ERROR_FTP_TLS_NOT_OFFERED, IDS_INET_TLS_NOT_OFFERED},
};

}  // namespace

namespace kv::mailbox {

UINT InternetErrorTextId(DWORD dwError)
{
    const auto it = std::find_if(std::begin(kInternetTexts), std::end(kInternetTexts),
                                 [dwError](const InternetText& e) { return e.dwError == dwError; });
    return it != std::end(kInternetTexts) ? it->nMessageId : 0;
}

CMailboxError InternetError(DWORD dwError, const std::string& strServerText)
{
    CMailboxError error;
    error.m_condition = EMailboxCondition::Internet;
    error.m_dwError = dwError;
    const UINT nTextId = InternetErrorTextId(dwError);
    const std::string strOwnText = nTextId != 0 ? ::InternetErrorText(dwError) : std::string();
    if (dwError == ERROR_INTERNET_CONNECTION_RESET) {
        error.m_nMessageId = IDS_FTP_CONNECTION_CUT;
    } else if (!strOwnText.empty() && strServerText.compare(0, strOwnText.size(), strOwnText) == 0) {
        error.m_nMessageId = nTextId;
        const std::size_t nReason = strServerText.find_first_not_of(' ', strOwnText.size());
        if (nReason != std::string::npos)
            error.m_strDetail = strServerText.substr(nReason);
    } else if (!strServerText.empty()) {
        error.m_strServerText = strServerText;
    } else if (const UINT nId = InternetErrorTextId(dwError); nId != 0) {
        error.m_nMessageId = nId;
    } else {
        error.m_nMessageId = IDS_FTP_ERROR;
        error.m_args = {std::to_string(dwError)};
    }
    return error;
}

CMailboxError OpenFailedError(DWORD dwError, const std::string& strServerText)
{
    CMailboxError error;
    error.m_condition = EMailboxCondition::OpenFailed;
    error.m_dwError = dwError;
    if (!strServerText.empty())
        error.m_strServerText = strServerText;
    else if (const UINT nId = InternetErrorTextId(dwError); nId != 0)
        error.m_nMessageId = nId;
    else
        error.m_nMessageId = IDS_FTP_OPEN_FAILED;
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
    const std::string strText = kv::res::FormatResString(error.m_nMessageId, error.m_args);
    return error.m_strDetail.empty() ? strText : strText + " " + error.m_strDetail;
}

}  // namespace kv::mailbox
