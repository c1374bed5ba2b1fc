/*
 * Runs a program as a child process with its standard streams on pipes and gathers what it prints.
 * The constructor forks, feeds the input and keeps the read ends; ReadOutput and Finish then loop
 * over Pump, which appends to m_result and sets a descriptor to -1 once its stream has ended.
 * Finish also reaps the child, while the destructor kills one that was not finished.
 */
#include "FrontendProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace kv::test {

namespace {

// Close-on-exec drops the pipe ends the child inherits, while the dup2 copies on 0 to 2 stay open.
// Otherwise the child would hold the write end of its own input and never see it end.
void Pipe(int (&fds)[2])
{
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
}

}  // namespace

CFrontendProcess::CFrontendProcess(const std::string& strProgram, const std::vector<std::string>& astrArgs,
                                   const std::vector<std::pair<std::string, std::string>>& environment,
                                   const std::string& strInput)
{
    int fdIn[2], fdOut[2], fdErr[2];
    Pipe(fdIn);
    Pipe(fdOut);
    Pipe(fdErr);
    std::vector<std::string> argv{strProgram};
    argv.insert(argv.end(), astrArgs.begin(), astrArgs.end());
    std::vector<char*> apszArgv;
    for (std::string& strArg : argv)
        apszArgv.push_back(strArg.data());
    apszArgv.push_back(nullptr);
    m_pid = ::fork();
    if (m_pid < 0)
        throw std::runtime_error("fork failed");
    // The child never leaves this block: when execv fails it exits with 127, which Finish reports
    // as nExit.
    if (m_pid == 0) {
        ::setsid();
        ::dup2(fdIn[0], 0);
        ::dup2(fdOut[1], 1);
        ::dup2(fdErr[1], 2);
        for (const auto& [strName, strValue] : environment)
            ::setenv(strName.c_str(), strValue.c_str(), 1);
        ::execv(apszArgv[0], apszArgv.data());
        ::_exit(127);
    }
    ::close(fdIn[0]);
    ::close(fdOut[1]);
    ::close(fdErr[1]);
    // The input is small: it fits the pipe, and the end of it is the end of the input.
    if (!strInput.empty() && ::write(fdIn[1], strInput.data(), strInput.size()) < 0) { }
    ::close(fdIn[1]);
    m_fdOut = fdOut[0];
    m_fdErr = fdErr[0];
}

CFrontendProcess::~CFrontendProcess()
{
    // After Finish m_pid is -1, and kill with -1 would signal every process the user may reach.
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    if (m_fdOut >= 0)
        ::close(m_fdOut);
    if (m_fdErr >= 0)
        ::close(m_fdErr);
}

bool CFrontendProcess::Pump(int nWaitMs)
{
    // poll passes over a negative descriptor, so an ended stream can stay in the array.
    pollfd fds[2] = {{m_fdOut, POLLIN, 0}, {m_fdErr, POLLIN, 0}};
    if (m_fdOut < 0 && m_fdErr < 0)
        return false;
    if (::poll(fds, 2, nWaitMs) <= 0)
        return false;
    char buffer[65536];
    int* apFd[2] = {&m_fdOut, &m_fdErr};
    std::string* apText[2] = {&m_result.strOut, &m_result.strErr};
    for (int i = 0; i < 2; ++i) {
        // A hang-up also leads to a read, since data may still be waiting; the stream is closed
        // only when read gives 0 or fails.
        if (*apFd[i] < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
            continue;
        const ssize_t n = ::read(*apFd[i], buffer, sizeof buffer);
        if (n > 0) {
            apText[i]->append(buffer, static_cast<std::size_t>(n));
        } else {
            ::close(*apFd[i]);
            *apFd[i] = -1;
        }
    }
    return true;
}

const std::string& CFrontendProcess::ReadOutput(std::size_t nBytes)
{
    // The text may be shorter than nBytes when this time runs out, or longer, as Pump takes
    // whatever is there.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (m_result.strOut.size() < nBytes && m_fdOut >= 0 && std::chrono::steady_clock::now() < end)
        Pump(100);
    return m_result.strOut;
}

void CFrontendProcess::Signal(int nSignal) const
{
    if (m_pid > 0)
        ::kill(m_pid, nSignal);
}

CFrontendResult CFrontendProcess::Finish()
{
    // Both pipes are drained before waitpid, as a child blocked on a full pipe would never exit.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while ((m_fdOut >= 0 || m_fdErr >= 0) && std::chrono::steady_clock::now() < end)
        Pump(100);
    if (m_fdOut >= 0 || m_fdErr >= 0)
        ::kill(m_pid, SIGKILL);
    int nStatus = 0;
    ::waitpid(m_pid, &nStatus, 0);
    m_pid = -1;
    // A child ended by a signal, the SIGKILL above included, gives -1.
    m_result.nExit = WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
    return m_result;
}

CFrontendResult RunFrontend(const std::string& strProgram, const std::vector<std::string>& astrArgs,
                            const std::vector<std::pair<std::string, std::string>>& environment,
                            const std::string& strInput)
{
    CFrontendProcess process(strProgram, astrArgs, environment, strInput);
    return process.Finish();
}

}  // namespace kv::test
