/*
 * Pairs a WinInet error number with a text to show or log. The text is settled once, in the
 * constructor: the caller's own if there is one, else the English sentence from InternetErrorText.
 * GetErrorMessage and what() both read that stored text and differ only when it is empty.
 */
#include "platform/inet/InternetException.h"

#include "platform/BufferCopy.h"

// m_strOwnText must stay declared before m_strError in the class, since members are set up in that
// order and the second reads the first.
CInternetException::CInternetException(DWORD dwError, std::string strError)
    : m_dwError(dwError), m_strOwnText(std::move(strError)),
      m_strError(m_strOwnText.empty() ? InternetErrorText(dwError) : m_strOwnText)
{ }

BOOL CInternetException::GetErrorMessage(LPSTR lpszError, UINT nMaxError, UINT* pnHelpContext) const
{
    if (pnHelpContext != nullptr)
        *pnHelpContext = 0;
    // Emptied first, so that a caller who ignores the FALSE for an unknown number still finds a
    // terminated string.
    if (lpszError != nullptr && nMaxError > 0)
        lpszError[0] = '\0';
    if (m_strError.empty())
        return FALSE;
    kv::platform::CopyCut(m_strError, lpszError, nMaxError);
    return TRUE;
}

const char* CInternetException::what() const noexcept
{
    // Never an empty text. The pointer is valid only as long as the exception lives.
    return m_strError.empty() ? "CInternetException" : m_strError.c_str();
}

std::string InternetErrorText(DWORD dwError)
{
    switch (dwError) {
    case ERROR_INTERNET_TIMEOUT: return "The server did not answer in time.";
    case ERROR_INTERNET_EXTENDED_ERROR: return "The server refused the request.";
    case ERROR_INTERNET_INTERNAL_ERROR: return "The server's answer could not be understood.";
    case ERROR_INTERNET_NAME_NOT_RESOLVED: return "The server name could not be found.";
    case ERROR_INTERNET_INVALID_OPTION: return "The option is not known.";
    case ERROR_INTERNET_INCORRECT_PASSWORD: return "The server did not accept the user name or password.";
    case ERROR_INTERNET_OPERATION_CANCELLED: return "The operation was cancelled.";
    case ERROR_INTERNET_INCORRECT_HANDLE_STATE: return "The connection cannot do this now.";
    case ERROR_INTERNET_CANNOT_CONNECT: return "No connection could be made to the server.";
    case ERROR_INTERNET_CONNECTION_ABORTED: return "The connection to the server was ended.";
    case ERROR_INTERNET_CONNECTION_RESET: return "The connection to the server was reset.";
    case ERROR_FTP_TRANSFER_IN_PROGRESS: return "A transfer is already in progress on this connection.";
    case ERROR_INTERNET_SECURITY_CHANNEL_ERROR: return "The secure connection to the server could not be set up.";
    case ERROR_INTERNET_INVALID_CA: return "The server's certificate is not trusted.";
    case ERROR_INTERNET_SEC_INVALID_CERT: return "The server's certificate has changed.";
    case ERROR_FTP_TLS_NOT_OFFERED: return "The server does not offer a secure connection.";
    // The empty text is what makes GetErrorMessage answer FALSE.
    default: return {};
    }
}
