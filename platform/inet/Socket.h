// A TCP socket whose every wait is bounded by a time-out and by the budget of the operation it
// serves, and ends early when the owning session is closed. Failures are thrown as CInternetException with WinInet's error numbers:
// ERROR_INTERNET_TIMEOUT, ERROR_INTERNET_OPERATION_CANCELLED, ERROR_INTERNET_CANNOT_CONNECT and
// ERROR_INTERNET_CONNECTION_RESET.
#pragma once

#include "platform/WinTypes.h"
#include "platform/inet/CancelSignal.h"
#include "platform/inet/Tls.h"
#include "platform/inet/TransferLimits.h"

#include <sys/socket.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace kv::inet {

struct CSocketAddress {
    sockaddr_storage m_storage{};
    socklen_t m_nLength = 0;

    int Family() const { return m_storage.ss_family; }
    unsigned short Port() const;
    void SetPort(unsigned short nPort);
    // The address without the port ("192.0.2.1", "::1").
    std::string HostText() const;
    bool SameHost(const CSocketAddress& other) const;
};

// Addresses of a host name or a literal (IPv4, IPv6 with or without brackets); throws
// ERROR_INTERNET_NAME_NOT_RESOLVED. Literals never reach the name service.
std::vector<CSocketAddress> ResolveHost(const std::string& strHost, unsigned short nPort);

class CSocket {
public:
    // A time-out of 0 or one beyond INT_MAX milliseconds waits without limit. With a budget,
    // every wait also spends from it and ends when it is used up.
    CSocket() = default;
    explicit CSocket(std::shared_ptr<const CCancelSignal> pCancel, std::shared_ptr<COperationBudget> pBudget = nullptr)
        : m_pCancel(std::move(pCancel)), m_pBudget(std::move(pBudget))
    { }
    ~CSocket();
    CSocket(CSocket&& other) noexcept;
    CSocket& operator=(CSocket&& other) noexcept;
    CSocket(const CSocket&) = delete;
    CSocket& operator=(const CSocket&) = delete;

    void Connect(const CSocketAddress& address, DWORD dwTimeout);
    // Listening for one incoming connection on the given local address (port 0: any).
    void Listen(const CSocketAddress& address);
    CSocket Accept(DWORD dwTimeout, CSocketAddress& peer);

    void SendAll(const void* pData, std::size_t nLength, DWORD dwTimeout);
    // Up to nLength bytes, at least one; 0 at the peer's orderly end.
    std::size_t ReceiveSome(void* pBuffer, std::size_t nLength, DWORD dwTimeout);

    // Makes the connection a TLS client channel: TLS 1.2 or later, the server's name for its
    // certificate check, and the session of pResumeFrom (when given; or the newest of
    // the context) offered for resumption.
    // The handshake as a whole lasts at most dwTimeout (and the operation's budget); throws
    // ERROR_INTERNET_SECURITY_CHANNEL_ERROR when it fails. From then on every send and
    // receive goes through the channel.
    CTlsPeer StartTls(const CTlsContext& context, const std::string& strHost, const CSocket* pResumeFrom,
                      DWORD dwTimeout);
    bool IsSecure() const { return m_pTls != nullptr; }

    bool IsOpen() const { return m_nFd >= 0; }
    void Close();
    // Ends the connection at once with a reset instead of an orderly close.
    void Abort();
    CSocketAddress Peer() const;
    CSocketAddress Local() const;

private:
    enum class Wait { Readable, Writable };
    void WaitFor(Wait wait, DWORD dwTimeout) const;
    void ThrowIfCancelled() const;
    void SendTls(const char* p, std::size_t nLength, DWORD dwTimeout);
    std::size_t ReceiveTls(void* pBuffer, std::size_t nLength, DWORD dwTimeout);

    // Sends the closing alert when the socket takes it at once, then drops the channel.
    void EndTls();

    CTlsChannel m_pTls;

    int m_nFd = -1;
    std::shared_ptr<const CCancelSignal> m_pCancel;
    std::shared_ptr<COperationBudget> m_pBudget;
};

}  // namespace kv::inet
