/*
 * Keeps the settings of a session and hands copies of them to each FTP connection it opens. The
 * setters and GetFtpConnection meet at one mutex, so a connection starts from a consistent set of
 * time-outs and security options, and a later change to the session does not touch the copies
 * already taken. Cancelling goes another way: session and connections share one signal, which
 * Close raises without taking the mutex.
 */
#include "platform/inet/InternetSession.h"

#include "platform/inet/FtpConnection.h"
#include "platform/inet/InternetException.h"

CInternetSession::CInternetSession(LPCSTR pstrAgent, DWORD_PTR dwContext, DWORD /*dwAccessType*/,
                                   LPCSTR /*pstrProxyName*/, LPCSTR /*pstrProxyBypass*/, DWORD dwFlags)
    : m_pCancel(std::make_shared<kv::inet::CCancelSignal>()), m_strAgent(pstrAgent != nullptr ? pstrAgent : ""),
      m_dwContext(dwContext), m_dwFlags(dwFlags)
{ }

CInternetSession::~CInternetSession()
{
    Close();
}

// Raises the shared signal and frees nothing; connection objects stay with the callers that
// received them. The destructor comes through here too, so destroying a session also cancels the
// connections it opened.
void CInternetSession::Close()
{
    m_pCancel->Raise();
}

BOOL CInternetSession::SetOption(DWORD dwOption, DWORD dwValue)
{
    std::lock_guard lock(m_mutex);
    switch (dwOption) {
    case INTERNET_OPTION_CONNECT_TIMEOUT: m_timeouts.m_dwConnect = dwValue; return TRUE;
    case INTERNET_OPTION_CONTROL_SEND_TIMEOUT: m_timeouts.m_dwControlSend = dwValue; return TRUE;
    case INTERNET_OPTION_CONTROL_RECEIVE_TIMEOUT: m_timeouts.m_dwControlReceive = dwValue; return TRUE;
    case INTERNET_OPTION_DATA_SEND_TIMEOUT: m_timeouts.m_dwDataSend = dwValue; return TRUE;
    case INTERNET_OPTION_DATA_RECEIVE_TIMEOUT: m_timeouts.m_dwDataReceive = dwValue; return TRUE;
    case INTERNET_OPTION_LISTEN_TIMEOUT: m_timeouts.m_dwListen = dwValue; return TRUE;
    default: return FALSE;
    }
}

void CInternetSession::SetFtpSecurity(const kv::inet::CFtpSecurityOptions& security)
{
    std::lock_guard lock(m_mutex);
    m_security = security;
}

BOOL CInternetSession::QueryOption(DWORD dwOption, DWORD& dwValue) const
{
    std::lock_guard lock(m_mutex);
    switch (dwOption) {
    case INTERNET_OPTION_CONNECT_TIMEOUT: dwValue = m_timeouts.m_dwConnect; return TRUE;
    case INTERNET_OPTION_CONTROL_SEND_TIMEOUT: dwValue = m_timeouts.m_dwControlSend; return TRUE;
    case INTERNET_OPTION_CONTROL_RECEIVE_TIMEOUT: dwValue = m_timeouts.m_dwControlReceive; return TRUE;
    case INTERNET_OPTION_DATA_SEND_TIMEOUT: dwValue = m_timeouts.m_dwDataSend; return TRUE;
    case INTERNET_OPTION_DATA_RECEIVE_TIMEOUT: dwValue = m_timeouts.m_dwDataReceive; return TRUE;
    case INTERNET_OPTION_LISTEN_TIMEOUT: dwValue = m_timeouts.m_dwListen; return TRUE;
    case INTERNET_OPTION_HANDLE_TYPE: dwValue = INTERNET_HANDLE_TYPE_INTERNET; return TRUE;
    // An unknown option clears dwValue as well, so a caller that ignores the result does not go on
    // with a stale number.
    default: dwValue = 0; return FALSE;
    }
}

std::unique_ptr<CFtpConnection> CInternetSession::GetFtpConnection(LPCSTR pstrServer, LPCSTR pstrUserName,
                                                                   LPCSTR pstrPassword, INTERNET_PORT nPort,
                                                                   BOOL bPassive)
{
    if (IsClosed())
        throw CInternetException(ERROR_INTERNET_OPERATION_CANCELLED);
    kv::inet::CInternetTimeouts timeouts;
    kv::inet::CFtpSecurityOptions security;
    {
        // The lock covers only the copying. Held during Open, which waits on the network, it would
        // block SetOption and QueryOption for as long.
        std::lock_guard lock(m_mutex);
        timeouts = m_timeouts;
        security = m_security;
    }
    auto pConnection =
        std::make_unique<CFtpConnection>(CFtpConnection::CKey{}, m_pCancel, timeouts, bPassive, std::move(security));
    // Open gets empty strings in place of null pointers. If it throws, pConnection frees the
    // connection and the caller receives none.
    pConnection->Open(pstrServer != nullptr ? pstrServer : "", pstrUserName != nullptr ? pstrUserName : "",
                      pstrPassword != nullptr ? pstrPassword : "", nPort);
    return pConnection;
}
