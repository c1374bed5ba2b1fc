// TLS for the FTP client, through OpenSSL: one client context per connection (TLS 1.2 or later,
// the system's trust store) and one TLS channel per socket. No state outside these objects.
#pragma once

#include <memory>
#include <string>

struct bio_method_st;
struct ssl_ctx_st;
struct ssl_st;
struct ssl_session_st;

namespace kv::inet {

class CTlsContext {
public:
    CTlsContext();
    ~CTlsContext();
    CTlsContext(const CTlsContext&) = delete;
    CTlsContext& operator=(const CTlsContext&) = delete;

    ssl_ctx_st* Handle() const { return m_pContext; }
    // A TLS channel on the non-blocking socket nFd; throws ERROR_INTERNET_SECURITY_CHANNEL_ERROR.
    // Its sends never raise SIGPIPE: a host program keeps its own signal handling.
    ssl_st* NewChannel(int nFd) const;

    // The newest session a server handed to any channel of this context (a TLS 1.3 server
    // hands out new ones on every connection and may take each only once); none before the
    // first.
    ssl_session_st* LatestSession() const { return m_pLatestSession; }

private:
    static int SessionArrived(ssl_st* pSsl, ssl_session_st* pSession);

    ssl_ctx_st* m_pContext = nullptr;
    ssl_session_st* m_pLatestSession = nullptr;
    bio_method_st* m_pSocketMethod = nullptr;
};

struct CTlsChannelDeleter {
    void operator()(ssl_st* pSsl) const;
};
using CTlsChannel = std::unique_ptr<ssl_st, CTlsChannelDeleter>;

// What the handshake learned of the peer.
struct CTlsPeer {
    std::string m_strFingerprint;  // SHA-256 of the certificate, "AB:CD:..."; empty without one
    bool m_bVerified = false;      // chain and host name check out against the trust store
    bool m_bResumed = false;       // the session of the channel it was asked to resume
};

CTlsPeer DescribePeer(ssl_st* pSsl);

}  // namespace kv::inet
