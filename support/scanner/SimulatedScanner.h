// The simulated scanner for tests: runs simulated_scanner.py (a real FTP server, pyftpdlib) on
// a free loopback port, with its mailboxes in a temporary folder that the test fills directly.
// Start() waits until the server accepts connections; the destructor stops it and removes the
// folder.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace kv::test {

struct CScannerOptions {
    // Mailbox user and password; each gets the folder Root()/user.
    std::vector<std::pair<std::string, std::string>> m_mailboxes{{"001", "1001"}};
    // Fault options of the script, e.g. "--refuse-dele", "--drop-retr-after=65536",
    // "--mute-after-greeting", "--mute-before-greeting", "--no-mlsd", "--dos-listing",
    // "--slow-data=100000".
    std::vector<std::string> m_faults;
    // "127.0.0.1" or "::1".
    std::string m_strHost = "127.0.0.1";
};

class CSimulatedScanner {
public:
    explicit CSimulatedScanner(CScannerOptions options = {});
    ~CSimulatedScanner();
    CSimulatedScanner(const CSimulatedScanner&) = delete;
    CSimulatedScanner& operator=(const CSimulatedScanner&) = delete;

    // Throws std::runtime_error when the server does not come up.
    void Start();
    void Stop();
    bool IsRunning() const { return m_pid > 0; }

    const std::string& Host() const { return m_options.m_strHost; }
    unsigned short Port() const { return m_nPort; }
    const std::filesystem::path& Root() const { return m_root; }
    std::filesystem::path Mailbox(const std::string& strUser) const { return m_root / strUser; }

    // Writes a document into a mailbox folder (made when missing); answers its path.
    std::filesystem::path PutDocument(const std::string& strUser, const std::string& strName,
                                      const std::string& strContents) const;
    // A document of nSize bytes of a repeatable pattern (seed selects it).
    std::filesystem::path PutPatternDocument(const std::string& strUser, const std::string& strName, std::size_t nSize,
                                             unsigned nSeed = 1) const;
    std::filesystem::path PutFolder(const std::string& strUser, const std::string& strName) const;
    // Sets a file's modification time (seconds since the epoch, UTC).
    static void SetModified(const std::filesystem::path& path, std::time_t when);
    // The bytes PutPatternDocument writes.
    static std::string Pattern(std::size_t nSize, unsigned nSeed);

    // Path of the script and of the interpreter that runs it.
    static std::string ScriptPath();
    static std::string PythonPath();

private:
    CScannerOptions m_options;
    std::filesystem::path m_root;
    pid_t m_pid = -1;
    unsigned short m_nPort = 0;
};

}  // namespace kv::test
