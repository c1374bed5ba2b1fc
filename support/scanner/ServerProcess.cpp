#include "support/scanner/ServerProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

extern char** environ;

namespace kv::test {

namespace {

// Reads the "PORT <n>" line, waiting at most nMilliseconds in all.
unsigned short ReadPort(int nFd, int nMilliseconds)
{
    std::string strOutput;
    while (nMilliseconds > 0) {
        pollfd fd{nFd, POLLIN, 0};
        const int nReady = ::poll(&fd, 1, 100);
        nMilliseconds -= 100;
        if (nReady <= 0)
            continue;
        char buffer[256];
        const ssize_t n = ::read(nFd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        strOutput.append(buffer, static_cast<std::size_t>(n));
        const std::size_t nAt = strOutput.find("PORT ");
        if (nAt != std::string::npos) {
            const std::size_t nEnd = strOutput.find('\n', nAt);
            if (nEnd != std::string::npos)
                return static_cast<unsigned short>(std::stoi(strOutput.substr(nAt + 5, nEnd - nAt - 5)));
        }
    }
    throw std::runtime_error("the test server did not start: " + strOutput);
}

}  // namespace

unsigned short StartServerProcess(std::vector<std::string> args, pid_t& pid)
{
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        throw std::system_error(errno, std::generic_category(), "pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    pid = -1;
    const int nResult = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (nResult != 0) {
        ::close(pipeFds[0]);
        pid = -1;
        throw std::system_error(nResult, std::generic_category(), "posix_spawn");
    }
    try {
        const unsigned short nPort = ReadPort(pipeFds[0], 30000);
        ::close(pipeFds[0]);
        return nPort;
    } catch (...) {
        ::close(pipeFds[0]);
        StopServerProcess(pid);
        throw;
    }
}

void StopServerProcess(pid_t& pid)
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    // A server that does not end within five seconds of SIGTERM is killed: a test never
    // waits for its server without bound.
    int nStatus = 0;
    for (int nWaited = 0;; nWaited += 50) {
        const pid_t nDone = ::waitpid(pid, &nStatus, WNOHANG);
        if (nDone == pid || (nDone < 0 && errno != EINTR))
            break;
        if (nWaited == 5000)
            ::kill(pid, SIGKILL);
        ::usleep(50 * 1000);
    }
    pid = -1;
}

}  // namespace kv::test
