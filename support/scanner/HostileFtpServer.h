// The hostile FTP server for tests: runs hostile_ftp.py on a free loopback port with the
// options of one misbehaviour (see the script for all of them), the listing and the download
// given as bytes. The destructor stops it.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kv::test {

struct CHostileOptions {
    // Script options, e.g. {"--mlsd", "--list-end", "550 failed\\r\\n"}.
    std::vector<std::string> m_args;
    // What every listing and every download sends (before any end or cut the options ask for).
    std::string m_strListing;
    std::string m_strDownload;
};

class CHostileFtpServer {
public:
    // Starts the server; throws std::runtime_error when it does not come up.
    explicit CHostileFtpServer(CHostileOptions options);
    ~CHostileFtpServer();
    CHostileFtpServer(const CHostileFtpServer&) = delete;
    CHostileFtpServer& operator=(const CHostileFtpServer&) = delete;

    unsigned short Port() const { return m_nPort; }
    static std::string ScriptPath();

private:
    std::filesystem::path m_folder;
    pid_t m_pid = -1;
    unsigned short m_nPort = 0;
};

}  // namespace kv::test
