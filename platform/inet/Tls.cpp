/*
 * Sets up OpenSSL for client channels that run over a socket owned by someone else. CTlsContext
 * holds the settings, the newest session and a custom BIO method; NewChannel joins a channel to a
 * descriptor through that method, whose callbacks do the actual send and recv. Certificates do not
 * stop the handshake: DescribePeer reports afterwards what was found, and its fingerprint has the
 * same form that NormalFingerprint gives to typed ones, so the two can be compared as text.
 */
#include "platform/inet/Tls.h"

#include "platform/inet/FtpSecurity.h"
#include "platform/inet/InternetException.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>

#include <cctype>
#include <cerrno>
#include <cstdint>

namespace kv::inet {

namespace {

// The bytes 0x0A and 0xF3 give "0A:F3": upper case, with a colon between pairs and none at the
// end.
std::string HexPairs(const unsigned char* pBytes, std::size_t nLength)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string strText;
    for (std::size_t i = 0; i < nLength; ++i) {
        if (i > 0)
            strText += ':';
        strText += kDigits[pBytes[i] >> 4];
        strText += kDigits[pBytes[i] & 0x0F];
    }
    return strText;
}

// The socket under a channel, kept in the BIO's data.
int SocketOf(BIO* pBio)
{
    return static_cast<int>(reinterpret_cast<std::intptr_t>(BIO_get_data(pBio)));
}

// The retry flag is how SSL_get_error tells "would block" from a real failure, so it is cleared
// first and set only for errors worth another try. MSG_NOSIGNAL keeps a closed peer from raising
// SIGPIPE.
int SocketWrite(BIO* pBio, const char* pData, int nLength)
{
    BIO_clear_retry_flags(pBio);
    const ssize_t n = ::send(SocketOf(pBio), pData, static_cast<std::size_t>(nLength), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        BIO_set_retry_write(pBio);
    return static_cast<int>(n);
}

int SocketRead(BIO* pBio, char* pData, int nLength)
{
    BIO_clear_retry_flags(pBio);
    const ssize_t n = ::recv(SocketOf(pBio), pData, static_cast<std::size_t>(nLength), MSG_DONTWAIT);
    // An orderly end (n is 0) sets no retry flag; otherwise the channel would wait for data that
    // cannot come.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        BIO_set_retry_read(pBio);
    return static_cast<int>(n);
}

// OpenSSL flushes the BIO during the handshake and takes 0 as a failure. Nothing is buffered here,
// so a flush has always succeeded.
long SocketControl(BIO* /*pBio*/, int nCommand, long /*nArg*/, void* /*pArg*/)
{
    return nCommand == BIO_CTRL_FLUSH ? 1 : 0;
}

int SocketCreate(BIO* pBio)
{
    // -1 marks a BIO without a socket until NewChannel stores the real one; 0 would be a valid
    // descriptor.
    BIO_set_data(pBio, reinterpret_cast<void*>(static_cast<std::intptr_t>(-1)));
    return 1;
}

}  // namespace

// Brings a SHA-256 fingerprint to the form of HexPairs: "sha256:0af3..." becomes "0A:F3:...". Text
// with other characters, or without exactly 64 hex digits (32 bytes), gives an empty string, which
// callers must treat as no fingerprint.
std::string NormalFingerprint(const std::string& strFingerprint)
{
    std::string strHex;
    std::string_view text(strFingerprint);
    // "SHA256:" or "sha256=" in front, as other tools print it.
    for (const std::string_view prefix : {"SHA256:", "SHA256=", "sha256:", "sha256=", "SHA256 ", "sha256 "})
        if (text.substr(0, prefix.size()) == prefix) {
            text.remove_prefix(prefix.size());
            break;
        }
    for (const char c : text) {
        if (c == ':' || c == ' ')
            continue;
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return {};
        strHex += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    if (strHex.size() != 64)
        return {};
    std::string strNormal;
    for (std::size_t i = 0; i < strHex.size(); i += 2) {
        if (i > 0)
            strNormal += ':';
        strNormal.append(strHex, i, 2);
    }
    return strNormal;
}

CTlsContext::CTlsContext()
{
    m_pContext = SSL_CTX_new(TLS_client_method());
    if (m_pContext == nullptr)
        throw CInternetException(ERROR_INTERNET_SECURITY_CHANNEL_ERROR);
    SSL_CTX_set_min_proto_version(m_pContext, TLS1_2_VERSION);
    // The certificate is judged after the handshake (pin, or trust store and name), so that a
    // caller learns the fingerprint of one it does not trust.
    SSL_CTX_set_verify(m_pContext, SSL_VERIFY_NONE, nullptr);
    SSL_CTX_set_default_verify_paths(m_pContext);
    // The library keeps no sessions itself; new ones reach only SessionArrived, which needs the
    // app data set below to find this object. The object must therefore stay at its address while
    // channels use it.
    SSL_CTX_set_session_cache_mode(m_pContext, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL);
    SSL_CTX_set_app_data(m_pContext, this);
    SSL_CTX_sess_set_new_cb(m_pContext, SessionArrived);
    m_pSocketMethod = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "kv socket");
    if (m_pSocketMethod == nullptr || BIO_meth_set_write(m_pSocketMethod, SocketWrite) != 1 ||
        BIO_meth_set_read(m_pSocketMethod, SocketRead) != 1 || BIO_meth_set_ctrl(m_pSocketMethod, SocketControl) != 1 ||
        BIO_meth_set_create(m_pSocketMethod, SocketCreate) != 1) {
        // The destructor does not run when the constructor throws, so both objects are freed by
        // hand. Both functions accept null.
        BIO_meth_free(m_pSocketMethod);
        SSL_CTX_free(m_pContext);
        throw CInternetException(ERROR_INTERNET_SECURITY_CHANNEL_ERROR);
    }
}

// Keeps only the newest session, releasing the one before. Returning 1 takes over the reference,
// while 0 leaves it with the library. Under TLS 1.3 sessions arrive after the handshake, while
// data is being read.
int CTlsContext::SessionArrived(ssl_st* pSsl, ssl_session_st* pSession)
{
    auto* pContext = static_cast<CTlsContext*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(pSsl)));
    if (pContext == nullptr)
        return 0;
    SSL_SESSION_free(pContext->m_pLatestSession);
    pContext->m_pLatestSession = pSession;
    return 1;  // the reference is ours now
}

// A channel's BIO points to the method without holding a reference, so channels must be freed
// before their context.
CTlsContext::~CTlsContext()
{
    SSL_SESSION_free(m_pLatestSession);
    BIO_meth_free(m_pSocketMethod);
    SSL_CTX_free(m_pContext);
}

ssl_st* CTlsContext::NewChannel(int nFd) const
{
    SSL* pSsl = SSL_new(m_pContext);
    BIO* pBio = BIO_new(m_pSocketMethod);
    if (pSsl == nullptr || pBio == nullptr) {
        BIO_free(pBio);
        SSL_free(pSsl);
        throw CInternetException(ERROR_INTERNET_SECURITY_CHANNEL_ERROR);
    }
    BIO_set_data(pBio, reinterpret_cast<void*>(static_cast<std::intptr_t>(nFd)));
    BIO_set_init(pBio, 1);
    // Given the same BIO for both directions, the channel takes a single reference and frees it in
    // SSL_free. The descriptor is not closed with it, and the caller owns the returned channel.
    SSL_set_bio(pSsl, pBio, pBio);
    return pSsl;
}

void CTlsChannelDeleter::operator()(ssl_st* pSsl) const
{
    SSL_free(pSsl);
}

// Useful only after the handshake, when the peer's certificate and the resumption result are
// known.
CTlsPeer DescribePeer(ssl_st* pSsl)
{
    CTlsPeer peer;
    X509* pCertificate = SSL_get1_peer_certificate(pSsl);
    if (pCertificate != nullptr) {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int nDigest = 0;
        if (X509_digest(pCertificate, EVP_sha256(), digest, &nDigest) == 1)
            peer.m_strFingerprint = HexPairs(digest, nDigest);
        X509_free(pCertificate);
        // Read only when there is a certificate, because OpenSSL also reports X509_V_OK when the
        // peer sent none.
        peer.m_bVerified = SSL_get_verify_result(pSsl) == X509_V_OK;
    }
    peer.m_bResumed = SSL_session_reused(pSsl) == 1;
    return peer;
}

}  // namespace kv::inet
