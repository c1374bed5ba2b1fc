// What a caller asks of an FTP connection's protection, and the certificate it will trust.
#pragma once

#include <string>

namespace kv::inet {

enum class EFtpSecurity {
    Off,          // plain FTP
    WhenOffered,  // TLS when the server's FEAT lists AUTH TLS, else plain
    Required,     // no login without TLS
};

struct CFtpSecurityOptions {
    EFtpSecurity m_eMode = EFtpSecurity::Off;
    // The SHA-256 fingerprint the server's certificate must have (hex, colons and case free);
    // empty for none.
    std::string m_strPin;
    // Without a pin: accept a certificate that verifies against the system's trust store and
    // the host name.
    bool m_bAcceptVerified = true;
};

// "AB:CD:..." from a fingerprint in any of the usual spellings; empty when it is not 32 bytes of hex.
std::string NormalFingerprint(const std::string& strFingerprint);

}  // namespace kv::inet
