/*
 * Puts non-blocking TCP sockets behind calls that appear to block but can time out or be
 * cancelled. Connecting, accepting, sending and receiving do their waiting in WaitFor, which polls
 * the socket together with the cancel signal and charges the time to the operation's budget. Once
 * a TLS channel is set, SendAll and ReceiveSome pass their work to it. ResolveHost supplies the
 * addresses that Connect tries, and a descriptor of -1 stands for a socket that is not open.
 */
#include "platform/inet/Socket.h"

#include "platform/inet/InternetException.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>

namespace kv::inet {

namespace {

// Converts a time-out to poll's argument, where -1 waits without limit. Passing 0 through would
// make poll return at once instead, and a value above INT_MAX does not fit an int. 60000 stays
// 60000.
int PollTimeout(DWORD dwTimeout)
{
    return (dwTimeout == 0 || dwTimeout > static_cast<DWORD>(INT_MAX)) ? -1 : static_cast<int>(dwTimeout);
}

[[noreturn]] void ThrowInternet(DWORD dwError)
{
    throw CInternetException(dwError);
}

// The socket is non-blocking from the start, so that connect returns at once and the waiting is
// left to WaitFor.
int OpenStreamSocket(int nFamily)
{
    const int nFd = ::socket(nFamily, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP);
    if (nFd < 0)
        ThrowInternet(ERROR_INTERNET_CANNOT_CONNECT);
    return nFd;
}

}  // namespace

unsigned short CSocketAddress::Port() const
{
    if (Family() == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in&>(m_storage).sin_port);
    if (Family() == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6&>(m_storage).sin6_port);
    return 0;
}

void CSocketAddress::SetPort(unsigned short nPort)
{
    if (Family() == AF_INET)
        reinterpret_cast<sockaddr_in&>(m_storage).sin_port = htons(nPort);
    else if (Family() == AF_INET6)
        reinterpret_cast<sockaddr_in6&>(m_storage).sin6_port = htons(nPort);
}

std::string CSocketAddress::HostText() const
{
    char szHost[INET6_ADDRSTRLEN] = {};
    if (Family() == AF_INET)
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(m_storage).sin_addr, szHost, sizeof szHost);
    else if (Family() == AF_INET6)
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(m_storage).sin6_addr, szHost, sizeof szHost);
    return szHost;
}

// Compares the address bytes only, not the port. An IPv4 address and its IPv4-mapped IPv6 form
// differ in family and so count as different hosts.
bool CSocketAddress::SameHost(const CSocketAddress& other) const
{
    if (Family() != other.Family())
        return false;
    if (Family() == AF_INET)
        return reinterpret_cast<const sockaddr_in&>(m_storage).sin_addr.s_addr ==
            reinterpret_cast<const sockaddr_in&>(other.m_storage).sin_addr.s_addr;
    if (Family() == AF_INET6)
        return std::memcmp(&reinterpret_cast<const sockaddr_in6&>(m_storage).sin6_addr,
                           &reinterpret_cast<const sockaddr_in6&>(other.m_storage).sin6_addr, sizeof(in6_addr)) == 0;
    return false;
}

std::vector<CSocketAddress> ResolveHost(const std::string& strHost, unsigned short nPort)
{
    std::string strName = strHost;
    // "[::1]" becomes "::1", because getaddrinfo does not accept the brackets.
    if (strName.size() >= 2 && strName.front() == '[' && strName.back() == ']')
        strName = strName.substr(1, strName.size() - 2);
    // c_str() would end at an embedded zero character, so a different, shorter name would be
    // looked up without notice.
    if (strName.empty() || strName.find('\0') != std::string::npos)
        ThrowInternet(ERROR_INTERNET_NAME_NOT_RESOLVED);

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    // The first try accepts only numeric addresses; a name fails it and goes to the second.
    // AI_ADDRCONFIG is added only there, since it leaves out families for which the machine has no
    // configured address and could thus refuse a literal.
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    const std::string strPort = std::to_string(nPort);
    addrinfo* pList = nullptr;
    int nResult = ::getaddrinfo(strName.c_str(), strPort.c_str(), &hints, &pList);
    if (nResult != 0) {
        hints.ai_flags = AI_NUMERICSERV | AI_ADDRCONFIG;
        nResult = ::getaddrinfo(strName.c_str(), strPort.c_str(), &hints, &pList);
    }
    if (nResult != 0 || pList == nullptr)
        ThrowInternet(ERROR_INTERNET_NAME_NOT_RESOLVED);

    std::vector<CSocketAddress> addresses;
    for (const addrinfo* p = pList; p != nullptr; p = p->ai_next) {
        // The length test keeps the memcpy below within m_storage.
        if ((p->ai_family != AF_INET && p->ai_family != AF_INET6) || p->ai_addrlen > sizeof(sockaddr_storage))
            continue;
        CSocketAddress address;
        std::memcpy(&address.m_storage, p->ai_addr, p->ai_addrlen);
        address.m_nLength = p->ai_addrlen;
        addresses.push_back(address);
    }
    ::freeaddrinfo(pList);
    if (addresses.empty())
        ThrowInternet(ERROR_INTERNET_NAME_NOT_RESOLVED);
    return addresses;
}

CSocket::~CSocket()
{
    Close();
}

// The source gives up its descriptor, so its destructor cannot close the connection that now lives
// here. It also loses its cancel signal and budget: assign a new socket to it before using it
// again.
CSocket::CSocket(CSocket&& other) noexcept
    : m_pTls(std::move(other.m_pTls)), m_nFd(other.m_nFd), m_pCancel(std::move(other.m_pCancel)),
      m_pBudget(std::move(other.m_pBudget))
{
    other.m_nFd = -1;
}

CSocket& CSocket::operator=(CSocket&& other) noexcept
{
    // Without this test, assigning a socket to itself would close the very connection it should
    // keep.
    if (this != &other) {
        Close();
        m_pTls = std::move(other.m_pTls);
        m_nFd = other.m_nFd;
        m_pCancel = std::move(other.m_pCancel);
        m_pBudget = std::move(other.m_pBudget);
        other.m_nFd = -1;
    }
    return *this;
}

void CSocket::Close()
{
    // TLS ends first because its closing alert still needs the descriptor. Both steps leave a
    // cleared state behind, so calling Close again does nothing.
    EndTls();
    if (m_nFd >= 0) {
        ::close(m_nFd);
        m_nFd = -1;
    }
}

void CSocket::Abort()
{
    if (m_nFd >= 0) {
        // Lingering switched on with zero seconds makes close discard unsent data and send a
        // reset.
        linger lingerOff{1, 0};
        ::setsockopt(m_nFd, SOL_SOCKET, SO_LINGER, &lingerOff, sizeof lingerOff);
    }
    // Dropping the channel before Close leaves EndTls nothing to shut down, so no closing alert
    // goes out ahead of the reset.
    m_pTls.reset();
    Close();
}

void CSocket::ThrowIfCancelled() const
{
    if (m_pCancel && m_pCancel->IsRaised())
        ThrowInternet(ERROR_INTERNET_OPERATION_CANCELLED);
}

// Returns when the socket is ready or has an error to report, and otherwise throws. The deadline
// is fixed once, so an interrupted poll does not start the time anew: with 60000 ms and a signal
// after 20000, the next round waits 40000.
void CSocket::WaitFor(Wait wait, DWORD dwTimeout) const
{
    const int nTimeout = PollTimeout(dwTimeout);
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(nTimeout < 0 ? 0 : nTimeout);
    for (;;) {
        ThrowIfCancelled();
        int nRemaining = -1;
        if (nTimeout >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                ThrowInternet(ERROR_INTERNET_TIMEOUT);
            nRemaining = static_cast<int>(left);
        }
        // The shorter limit wins: with 60000 ms of time-out and 1500 ms of budget left, poll gets
        // 1500. A negative budget figure sets no limit.
        if (m_pBudget) {
            const int nLeft = m_pBudget->MillisecondsLeft();
            if (nLeft >= 0 && (nRemaining < 0 || nLeft < nRemaining))
                nRemaining = nLeft;
        }
        // poll ignores an entry whose descriptor is -1, so a socket without a cancel signal needs
        // no separate path.
        pollfd fds[2] = {{m_nFd, static_cast<short>(wait == Wait::Readable ? POLLIN : POLLOUT), 0},
                         {m_pCancel ? m_pCancel->PollFd() : -1, POLLIN, 0}};
        const Clock::time_point before = Clock::now();
        const int nReady = ::poll(fds, 2, nRemaining);
        // Charged before the result is examined, so waits that fail or are interrupted count too.
        if (m_pBudget)
            m_pBudget->Spend(Clock::now() - before);
        if (nReady < 0) {
            if (errno == EINTR)
                continue;
            ThrowInternet(ERROR_INTERNET_CONNECTION_RESET);
        }
        // Looked at before the socket, so cancelling wins even when data is ready at the same
        // moment.
        if (fds[1].revents != 0)
            ThrowInternet(ERROR_INTERNET_OPERATION_CANCELLED);
        if (nReady == 0)
            ThrowInternet(ERROR_INTERNET_TIMEOUT);
        if (fds[0].revents != 0)
            return;  // ready, or an error that the following call reports
    }
}

void CSocket::Connect(const CSocketAddress& address, DWORD dwTimeout)
{
    Close();
    ThrowIfCancelled();
    m_nFd = OpenStreamSocket(address.Family());
    if (::connect(m_nFd, reinterpret_cast<const sockaddr*>(&address.m_storage), address.m_nLength) != 0) {
        // An interrupted connect carries on in the background just like one in progress, so both
        // wait for the outcome below.
        if (errno != EINPROGRESS && errno != EINTR) {
            Close();
            ThrowInternet(ERROR_INTERNET_CANNOT_CONNECT);
        }
        try {
            WaitFor(Wait::Writable, dwTimeout);
        } catch (const CInternetException&) {
            // The descriptor is closed before the error goes on, or IsOpen would report a
            // connection that was never made.
            Close();
            throw;
        }
        int nError = 0;
        socklen_t nLength = sizeof nError;
        // Writable means only that the attempt has ended; SO_ERROR tells whether it succeeded.
        if (::getsockopt(m_nFd, SOL_SOCKET, SO_ERROR, &nError, &nLength) != 0 || nError != 0) {
            Close();
            ThrowInternet(ERROR_INTERNET_CANNOT_CONNECT);
        }
    }
    // Small writes go out at once instead of being held back until earlier data is acknowledged.
    const int nOne = 1;
    ::setsockopt(m_nFd, IPPROTO_TCP, TCP_NODELAY, &nOne, sizeof nOne);
}

// Binds without waiting; Accept does that. With port 0 the system picks a free port, which Local
// then reports.
void CSocket::Listen(const CSocketAddress& address)
{
    Close();
    m_nFd = OpenStreamSocket(address.Family());
    if (::bind(m_nFd, reinterpret_cast<const sockaddr*>(&address.m_storage), address.m_nLength) != 0 ||
        ::listen(m_nFd, 1) != 0) {
        Close();
        ThrowInternet(ERROR_INTERNET_CANNOT_CONNECT);
    }
}

CSocket CSocket::Accept(DWORD dwTimeout, CSocketAddress& peer)
{
    for (;;) {
        WaitFor(Wait::Readable, dwTimeout);
        peer = CSocketAddress{};
        // accept4 reads this as the room available and overwrites it with the real length, so it
        // is set again in each round.
        peer.m_nLength = sizeof peer.m_storage;
        const int nFd = ::accept4(m_nFd, reinterpret_cast<sockaddr*>(&peer.m_storage), &peer.m_nLength,
                                  SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (nFd >= 0) {
            // The accepted socket shares this one's signal and budget, so cancelling reaches it
            // and its waits draw on the same allowance. The listener stays open.
            CSocket accepted(m_pCancel, m_pBudget);
            accepted.m_nFd = nFd;
            return accepted;
        }
        // The client may be gone between the poll and accept4. These errors lead back to waiting,
        // with the full time-out again.
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNABORTED)
            ThrowInternet(ERROR_INTERNET_CANNOT_CONNECT);
    }
}

// dwTimeout bounds each wait, not the whole transfer, so a slow peer that keeps taking data does
// not trip it. After an exception, part of the data may already have been sent.
void CSocket::SendAll(const void* pData, std::size_t nLength, DWORD dwTimeout)
{
    const char* p = static_cast<const char*>(pData);
    if (m_pTls) {
        SendTls(p, nLength, dwTimeout);
        return;
    }
    while (nLength > 0) {
        ThrowIfCancelled();
        // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE,
        // which ends the process by default. A partial send moves on: 4000 of 10000 bytes taken
        // leaves 6000 for the next round.
        const ssize_t n = ::send(m_nFd, p, nLength, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            p += n;
            nLength -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            WaitFor(Wait::Writable, dwTimeout);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        ThrowInternet(ERROR_INTERNET_CONNECTION_RESET);
    }
}

std::size_t CSocket::ReceiveSome(void* pBuffer, std::size_t nLength, DWORD dwTimeout)
{
    // This 0 looks the same as the peer's orderly end, so a caller that tests for the end must ask
    // for at least one byte.
    if (nLength == 0)
        return 0;
    if (m_pTls)
        return ReceiveTls(pBuffer, nLength, dwTimeout);
    for (;;) {
        // Checked in each round, because WaitFor is not reached while data keeps arriving.
        ThrowIfCancelled();
        const ssize_t n = ::recv(m_nFd, pBuffer, nLength, MSG_DONTWAIT);
        if (n >= 0)
            return static_cast<std::size_t>(n);
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            WaitFor(Wait::Readable, dwTimeout);
            continue;
        }
        if (errno == EINTR)
            continue;
        // Reset, aborted, unreachable: the connection is gone either way.
        ThrowInternet(ERROR_INTERNET_CONNECTION_RESET);
    }
}

// On failure the result is an empty address: family 0, port 0 and no host text. Local does the
// same.
CSocketAddress CSocket::Peer() const
{
    CSocketAddress address;
    address.m_nLength = sizeof address.m_storage;
    if (m_nFd < 0 || ::getpeername(m_nFd, reinterpret_cast<sockaddr*>(&address.m_storage), &address.m_nLength) != 0)
        return {};
    return address;
}

CSocketAddress CSocket::Local() const
{
    CSocketAddress address;
    address.m_nLength = sizeof address.m_storage;
    if (m_nFd < 0 || ::getsockname(m_nFd, reinterpret_cast<sockaddr*>(&address.m_storage), &address.m_nLength) != 0)
        return {};
    return address;
}

}  // namespace kv::inet
