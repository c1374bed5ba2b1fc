// The Internet session: holds the time-outs and opens FTP connections. Closing it, from any
// thread, makes every call in progress on it or on a connection it opened fail with
// ERROR_INTERNET_OPERATION_CANCELLED, and every later call too.
#pragma once

#include "platform/inet/CancelSignal.h"
#include "platform/inet/FtpSecurity.h"
#include "platform/inet/InternetTimeouts.h"
#include "platform/inet/WinInetDefs.h"

#include <memory>
#include <mutex>
#include <string>

class CFtpConnection;

class CInternetSession {
public:
    // Only direct access is offered: no proxy, no cache.
    explicit CInternetSession(LPCSTR pstrAgent = nullptr, DWORD_PTR dwContext = 1,
                              DWORD dwAccessType = INTERNET_OPEN_TYPE_DIRECT, LPCSTR pstrProxyName = nullptr,
                              LPCSTR pstrProxyBypass = nullptr, DWORD dwFlags = 0);
    ~CInternetSession();
    CInternetSession(const CInternetSession&) = delete;
    CInternetSession& operator=(const CInternetSession&) = delete;

    // The six time-outs and INTERNET_OPTION_HANDLE_TYPE (query only); other options answer FALSE.
    BOOL SetOption(DWORD dwOption, DWORD dwValue);
    BOOL QueryOption(DWORD dwOption, DWORD& dwValue) const;

    // Resolves, connects, logs in and selects binary transfers. Throws CInternetException.
    std::unique_ptr<CFtpConnection> GetFtpConnection(LPCSTR pstrServer, LPCSTR pstrUserName = nullptr,
                                                     LPCSTR pstrPassword = nullptr,
                                                     INTERNET_PORT nPort = INTERNET_DEFAULT_FTP_PORT,
                                                     BOOL bPassive = FALSE);

    // The protection of the connections opened from now on (Off unless set).
    void SetFtpSecurity(const kv::inet::CFtpSecurityOptions& security);

    // Thread-safe.
    void Close();
    bool IsClosed() const { return m_pCancel->IsRaised(); }

private:
    std::shared_ptr<kv::inet::CCancelSignal> m_pCancel;
    mutable std::mutex m_mutex;  // guards m_timeouts against a Close racing a set
    kv::inet::CInternetTimeouts m_timeouts;
    kv::inet::CFtpSecurityOptions m_security;
    std::string m_strAgent;
    DWORD_PTR m_dwContext;
    DWORD m_dwFlags;
};
