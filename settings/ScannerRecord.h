// One registered scanner: its display name and its FTP server's name or IP address.
#pragma once

#include <cstddef>
#include <string>

struct CScannerRecord {
    // Each field holds at most this many characters (a 65-byte field with its terminator).
    static constexpr std::size_t kMaxChars = 64;

    std::string m_strName;
    std::string m_strServer;
};
