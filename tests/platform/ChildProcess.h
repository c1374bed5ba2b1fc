// Test helpers: a child process started with fork/exec and talked to over pipes, and a
// temporary folder set up as the system, user and runtime folders.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kv::test {

class CChildProcess {
public:
    // Starts the program; its standard input and output are pipes to us unless told otherwise.
    // With nUid >= 0 (and root's rights) the child runs as that user.
    explicit CChildProcess(const std::vector<std::string>& args, bool bQuietStdout = false, int nUid = -1)
    {
        int toChild[2];
        int fromChild[2];
        if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(toChild[0], 0);
            if (bQuietStdout) {
                const int fdNull = ::open("/dev/null", O_WRONLY);
                ::dup2(fdNull, 1);
            } else {
                ::dup2(fromChild[1], 1);
            }
            if (nUid >= 0 && (::setgid(static_cast<gid_t>(nUid)) != 0 || ::setuid(static_cast<uid_t>(nUid)) != 0))
                ::_exit(126);
            std::vector<char*> argv;
            for (const std::string& arg : args)
                argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        m_fdIn = toChild[1];
        m_fdOut = fromChild[0];
    }
    ~CChildProcess()
    {
        CloseStdin();
        if (m_fdOut >= 0)
            ::close(m_fdOut);
        if (m_pid > 0 && !m_bReaped) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;

    // One line of the child's output, without its line feed; "" at the end.
    std::string ReadLine()
    {
        std::string strLine;
        char c;
        while (::read(m_fdOut, &c, 1) == 1 && c != '\n')
            strLine += c;
        return strLine;
    }
    void CloseStdin()
    {
        if (m_fdIn >= 0)
            ::close(m_fdIn);
        m_fdIn = -1;
    }
    void Kill() { ::kill(m_pid, SIGKILL); }
    // The exit code, or 128 + signal.
    int Wait()
    {
        int nStatus = 0;
        ::waitpid(m_pid, &nStatus, 0);
        m_bReaped = true;
        if (WIFEXITED(nStatus))
            return WEXITSTATUS(nStatus);
        return 128 + WTERMSIG(nStatus);
    }

private:
    pid_t m_pid = -1;
    int m_fdIn = -1;
    int m_fdOut = -1;
    bool m_bReaped = false;
};

// A fresh folder with "system", "user" and "run" inside, named by KV_SYSTEM_DIR, KV_USER_DIR
// and KV_RUNTIME_DIR while it lives.
class CTestFolders {
public:
    CTestFolders()
    {
        std::string strTemplate = (std::filesystem::temp_directory_path() / "kvtest.XXXXXX").string();
        m_root = ::mkdtemp(strTemplate.data());
        std::filesystem::create_directories(System());
        std::filesystem::create_directories(User());
        std::filesystem::create_directories(Runtime());
        ::setenv("KV_SYSTEM_DIR", System().c_str(), 1);
        ::setenv("KV_USER_DIR", User().c_str(), 1);
        ::setenv("KV_RUNTIME_DIR", Runtime().c_str(), 1);
        ::unsetenv("WINDIR");
        // The user's real keyring is never touched by a test.
        ::setenv("KV_SECRET_SERVICE", "off", 1);
    }
    ~CTestFolders()
    {
        ::unsetenv("KV_SYSTEM_DIR");
        ::unsetenv("KV_USER_DIR");
        ::unsetenv("KV_RUNTIME_DIR");
        std::error_code error;
        std::filesystem::permissions(System(), std::filesystem::perms::owner_all, error);
        std::filesystem::remove_all(m_root, error);
    }
    CTestFolders(const CTestFolders&) = delete;
    CTestFolders& operator=(const CTestFolders&) = delete;

    std::filesystem::path Root() const { return m_root; }
    std::filesystem::path System() const { return m_root / "system"; }
    std::filesystem::path User() const { return m_root / "user"; }
    std::filesystem::path Runtime() const { return m_root / "run"; }

private:
    std::filesystem::path m_root;
};

inline std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteFile(const std::filesystem::path& path, const std::string& strText)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << strText;
}

}  // namespace kv::test
