/*
 * Starts a program with two pipes on its standard input and output and exchanges whole lines with
 * it. The constructor stores the parent's ends and the process number. ReadLine() collects raw
 * bytes in m_strPending and hands them out line by line, and ReadTaggedLine() filters on top of
 * it. Wait() closes the child's input before it waits, so that a child reading to the end of its
 * input can finish; the destructor takes the same way.
 */
#include "TwainHost.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

extern char** environ;

namespace kv::twainhost {

CChildProcess::CChildProcess(const std::string& strProgram, const std::vector<std::string>& astrArgs,
                             const std::string& strStderrFile)
{
    int fdToChild[2];
    int fdFromChild[2];
    // Without close-on-exec the child would inherit the write end of its own input pipe and never
    // see the end of input when Wait() closes the parent's end.
    if (pipe2(fdToChild, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    // The destructor does not run when the constructor throws, so the first pipe has to be closed
    // by hand.
    if (pipe2(fdFromChild, O_CLOEXEC) != 0) {
        close(fdToChild[0]);
        close(fdToChild[1]);
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fdToChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fdFromChild[1], STDOUT_FILENO);
    if (!strStderrFile.empty())
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, strStderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);

    std::vector<std::string> astrArgv{strProgram};
    astrArgv.insert(astrArgv.end(), astrArgs.begin(), astrArgs.end());
    std::vector<char*> apszArgv;
    for (std::string& str : astrArgv)
        apszArgv.push_back(str.data());
    apszArgv.push_back(nullptr);

    pid_t pid = -1;
    const int nError = posix_spawn(&pid, strProgram.c_str(), &actions, nullptr, apszArgv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent gives up the child's ends. If it kept the write end of the output pipe,
    // ReadLine() would never see the end of output.
    close(fdToChild[0]);
    close(fdFromChild[1]);
    if (nError != 0) {
        close(fdToChild[1]);
        close(fdFromChild[0]);
        throw std::runtime_error("cannot start " + strProgram);
    }
    m_pid = pid;
    m_fdIn = fdToChild[1];
    m_fdOut = fdFromChild[0];
}

CChildProcess::~CChildProcess()
{
    Wait();
    if (m_fdOut >= 0)
        close(m_fdOut);
}

bool CChildProcess::ReadLine(std::string& strLine)
{
    for (;;) {
        // The buffer is searched before reading, as one read may bring several lines: after
        // "a\nb\nc", two calls give "a" and "b" while "c" waits for its line feed.
        const std::size_t nEnd = m_strPending.find('\n');
        if (nEnd != std::string::npos) {
            strLine = m_strPending.substr(0, nEnd);
            m_strPending.erase(0, nEnd + 1);
            return true;
        }
        if (m_fdOut < 0)
            return false;
        char buffer[256];
        const ssize_t n = read(m_fdOut, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // A last piece without a line feed is not handed out; it stays in m_strPending.
        if (n <= 0)
            return false;
        m_strPending.append(buffer, static_cast<std::size_t>(n));
    }
}

bool CChildProcess::ReadTaggedLine(const std::string& strPrefix, std::string& strRest)
{
    std::string strLine;
    while (ReadLine(strLine)) {
        // A line shorter than the prefix does not match. With the prefix "ID ", the line "ID 42"
        // gives "42".
        if (strLine.compare(0, strPrefix.size(), strPrefix) == 0) {
            strRest = strLine.substr(strPrefix.size());
            return true;
        }
    }
    return false;
}

bool CChildProcess::WriteLine(const std::string& strLine)
{
    if (m_fdIn < 0)
        return false;
    const std::string strData = strLine + "\n";
    std::size_t nDone = 0;
    while (nDone < strData.size()) {
        // write may accept only part of the data, so the loop goes on from nDone.
        const ssize_t n = write(m_fdIn, strData.data() + nDone, strData.size() - nDone);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        nDone += static_cast<std::size_t>(n);
    }
    return true;
}

int CChildProcess::Wait()
{
    if (m_fdIn >= 0) {
        close(m_fdIn);
        m_fdIn = -1;
    }
    if (m_pid <= 0)
        return -1;
    int nStatus = 0;
    while (waitpid(m_pid, &nStatus, 0) < 0 && errno == EINTR) { }
    // A second call finds no child and answers -1, so the exit status can be fetched only once.
    m_pid = -1;
    return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
}

}  // namespace kv::twainhost
