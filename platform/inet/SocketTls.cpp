// The TLS channel of a socket: the handshake and every send and receive through OpenSSL on the
// non-blocking socket, each wait bounded like the plain socket's.
#include "platform/inet/InternetException.h"
#include "platform/inet/Socket.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <chrono>

namespace kv::inet {

namespace {

[[noreturn]] void ThrowHandshake(const std::string& strWhy = {})
{
    std::string strText = InternetErrorText(ERROR_INTERNET_SECURITY_CHANNEL_ERROR);
    if (!strWhy.empty())
        strText += " (" + strWhy + ")";
    throw CInternetException(ERROR_INTERNET_SECURITY_CHANNEL_ERROR, strText);
}

// The library's reason for the last failure on this thread, then its queue emptied.
std::string TlsReason()
{
    const unsigned long nError = ERR_peek_last_error();
    const char* pReason = nError != 0 ? ERR_reason_error_string(nError) : nullptr;
    ERR_clear_error();
    return pReason != nullptr ? pReason : "";
}

bool IsAddressLiteral(const std::string& strHost)
{
    unsigned char buffer[sizeof(in6_addr)];
    return ::inet_pton(AF_INET, strHost.c_str(), buffer) == 1 || ::inet_pton(AF_INET6, strHost.c_str(), buffer) == 1;
}

}  // namespace

CTlsPeer CSocket::StartTls(const CTlsContext& context, const std::string& strHostName, const CSocket* pResumeFrom,
                           DWORD dwTimeout)
{
    if (m_nFd < 0)
        throw CInternetException(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    ERR_clear_error();
    CTlsChannel pTls(context.NewChannel(m_nFd));
    std::string strHost = strHostName;
    if (strHost.size() >= 2 && strHost.front() == '[' && strHost.back() == ']')
        strHost = strHost.substr(1, strHost.size() - 2);
    if (IsAddressLiteral(strHost)) {
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(pTls.get()), strHost.c_str());
    } else if (!strHost.empty()) {
        SSL_set_tlsext_host_name(pTls.get(), strHost.c_str());
        SSL_set1_host(pTls.get(), strHost.c_str());
    }
    if (pResumeFrom != nullptr && pResumeFrom->m_pTls) {
        SSL_SESSION* pSession = context.LatestSession();
        if (pSession == nullptr)
            pSession = SSL_get_session(pResumeFrom->m_pTls.get());
        if (pSession != nullptr)
            SSL_set_session(pTls.get(), pSession);
    }

    // The handshake is a few kilobytes: the whole of it must fit in one time-out (without one,
    // in the window of the low-speed rule).
    const DWORD dwLimit = IsUnlimited(dwTimeout) ? CLowSpeedGuard::kWindowWithoutTimeout : dwTimeout;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(dwLimit);
    for (;;) {
        ThrowIfCancelled();
        const int nResult = SSL_connect(pTls.get());
        if (nResult == 1)
            break;
        const int nError = SSL_get_error(pTls.get(), nResult);
        if (nError != SSL_ERROR_WANT_READ && nError != SSL_ERROR_WANT_WRITE)
            ThrowHandshake(TlsReason());
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            throw CInternetException(ERROR_INTERNET_TIMEOUT);
        WaitFor(nError == SSL_ERROR_WANT_READ ? Wait::Readable : Wait::Writable, static_cast<DWORD>(left));
    }
    m_pTls = std::move(pTls);
    return DescribePeer(m_pTls.get());
}

void CSocket::EndTls()
{
    if (m_pTls && m_nFd >= 0) {
        // One try at the closing alert; a peer that does not take it at once goes without.
        ERR_clear_error();
        SSL_shutdown(m_pTls.get());
        ERR_clear_error();
    }
    m_pTls.reset();
}

void CSocket::SendTls(const char* p, std::size_t nLength, DWORD dwTimeout)
{
    while (nLength > 0) {
        ThrowIfCancelled();
        ERR_clear_error();
        std::size_t nWritten = 0;
        const int nResult = SSL_write_ex(m_pTls.get(), p, nLength, &nWritten);
        if (nResult == 1) {
            p += nWritten;
            nLength -= nWritten;
            continue;
        }
        const int nError = SSL_get_error(m_pTls.get(), nResult);
        if (nError == SSL_ERROR_WANT_WRITE || nError == SSL_ERROR_WANT_READ) {
            // The same buffer goes to the retry, as the library asks.
            WaitFor(nError == SSL_ERROR_WANT_READ ? Wait::Readable : Wait::Writable, dwTimeout);
            continue;
        }
        ERR_clear_error();
        throw CInternetException(ERROR_INTERNET_CONNECTION_RESET);
    }
}

std::size_t CSocket::ReceiveTls(void* pBuffer, std::size_t nLength, DWORD dwTimeout)
{
    for (;;) {
        ThrowIfCancelled();
        ERR_clear_error();
        std::size_t nRead = 0;
        const int nResult = SSL_read_ex(m_pTls.get(), pBuffer, nLength, &nRead);
        if (nResult == 1)
            return nRead;
        const int nError = SSL_get_error(m_pTls.get(), nResult);
        if (nError == SSL_ERROR_ZERO_RETURN)
            return 0;  // the peer's closing alert: an orderly end
        if (nError == SSL_ERROR_WANT_READ || nError == SSL_ERROR_WANT_WRITE) {
            WaitFor(nError == SSL_ERROR_WANT_READ ? Wait::Readable : Wait::Writable, dwTimeout);
            continue;
        }
        // An end without the closing alert may be a cut-off: never taken for the end of data.
        ERR_clear_error();
        throw CInternetException(ERROR_INTERNET_CONNECTION_RESET);
    }
}

}  // namespace kv::inet
