// One registered scanner: its display name, its FTP server's name or IP address, and how its
// connection is protected.
#pragma once

#include <cstddef>
#include <string>

// The protection of a scanner's FTP connection. The numbers are the stored values.
enum class EScannerSecurity {
    Off = 0,          // plain FTP
    WhenOffered = 1,  // TLS when the server offers it, else plain
    Required = 2,     // no login without TLS
};

struct CScannerRecord {
    // Each field holds at most this many characters (a 65-byte field with its terminator).
    static constexpr std::size_t kMaxChars = 64;
    // A pin is a SHA-256 fingerprint, "AB:CD:..." (32 pairs and 31 colons).
    static constexpr std::size_t kMaxPinChars = 95;

    std::string m_strName;
    std::string m_strServer;
    // A scanner added now asks for TLS when offered; a record stored without the value reads
    // as Off, so an upgrade changes nothing until the user chooses.
    EScannerSecurity m_eSecurity = EScannerSecurity::WhenOffered;
    // The SHA-256 fingerprint of the certificate the user trusted for this scanner; empty for
    // none.
    std::string m_strPin;
};
