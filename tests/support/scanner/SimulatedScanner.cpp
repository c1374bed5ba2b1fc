/*
 * Runs a Python script in a child process as a simulated scanner for tests, and prepares the
 * documents it offers. Start() hands the temporary root folder, the host, the mailboxes and the
 * fault options over on the command line, then waits until the script announces its port on
 * standard output. Stop() ends the child but keeps the folder, which lives until the destructor.
 * The functions that put documents work directly on the disk and do not talk to the child.
 */
#include "tests/support/scanner/SimulatedScanner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <system_error>

// POSIX leaves this declaration to the program; Start() passes it on so that the child inherits
// the environment.
extern char** environ;

namespace kv::test {

namespace {

std::filesystem::path MakeTempFolder()
{
    // mkdtemp replaces the six X characters in place, so it needs a writable string, which
    // afterwards holds the real folder name.
    std::string strTemplate = (std::filesystem::temp_directory_path() / "kv-scanner-XXXXXX").string();
    if (::mkdtemp(strTemplate.data()) == nullptr)
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
    return strTemplate;
}

// Reads the "PORT <n>" line, waiting at most nMilliseconds in all.
unsigned short ReadPort(int nFd, int nMilliseconds)
{
    // Gathers the output over several reads, since a pipe may deliver the line in pieces: "PORT
    // 50" followed by "123\n" must give 50123, not 50.
    std::string strOutput;
    // Each pass is charged the full 100 ms even when poll returns early, so 30000 allows at most
    // 300 passes.
    while (nMilliseconds > 0) {
        pollfd fd{nFd, POLLIN, 0};
        const int nReady = ::poll(&fd, 1, 100);
        nMilliseconds -= 100;
        if (nReady <= 0)
            continue;
        char buffer[256];
        const ssize_t n = ::read(nFd, buffer, sizeof buffer);
        // End of output means the child has closed its side, so waiting longer is pointless; the
        // text read so far goes into the exception.
        if (n <= 0)
            break;
        strOutput.append(buffer, static_cast<std::size_t>(n));
        const std::size_t nAt = strOutput.find("PORT ");
        if (nAt != std::string::npos) {
            const std::size_t nEnd = strOutput.find('\n', nAt);
            // The 5 skips "PORT ". For "PORT 2121\n" at position 0, nEnd is 9 and the length 9 - 0
            // - 5 = 4 yields "2121".
            if (nEnd != std::string::npos)
                return static_cast<unsigned short>(std::stoi(strOutput.substr(nAt + 5, nEnd - nAt - 5)));
        }
    }
    throw std::runtime_error("the simulated scanner did not start: " + strOutput);
}

}  // namespace

CSimulatedScanner::CSimulatedScanner(CScannerOptions options) : m_options(std::move(options)), m_root(MakeTempFolder())
{
}

CSimulatedScanner::~CSimulatedScanner()
{
    // The child must be gone before its folder is removed, or it could still be using the files.
    Stop();
    // With an error code a failed removal is ignored instead of being thrown out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_root, ignored);
}

std::string CSimulatedScanner::ScriptPath()
{
    return KV_SIMULATED_SCANNER_SCRIPT;
}

std::string CSimulatedScanner::PythonPath()
{
    // A full path is needed because posix_spawn, unlike posix_spawnp, does not search PATH.
    return "/usr/bin/python3";
}

void CSimulatedScanner::Start()
{
    if (IsRunning())
        return;
    std::vector<std::string> args = {PythonPath(), ScriptPath(), "--root", m_root.string(), "--host",
                                     m_options.m_strHost};
    for (const auto& [strUser, strPassword] : m_options.m_mailboxes) {
        args.push_back("--mailbox");
        args.push_back(strUser + ":" + strPassword);
    }
    args.insert(args.end(), m_options.m_faults.begin(), m_options.m_faults.end());
    // These pointers refer to the strings in args, so args must not change until the child has
    // been spawned.
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    // Close-on-exec keeps both pipe ends out of the child. Only the copy that dup2 makes on
    // standard output lacks the flag and survives. The parent also closes its own write end after
    // the spawn, otherwise ReadPort() could never see the end of the output.
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        throw std::system_error(errno, std::generic_category(), "pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    pid_t pid = -1;
    const int nResult = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    // posix_spawn returns the error number itself, so nResult is used here and not errno.
    if (nResult != 0) {
        ::close(pipeFds[0]);
        throw std::system_error(nResult, std::generic_category(), "posix_spawn");
    }
    // Stored before the port is read, so that Stop() can end the child when ReadPort() throws.
    m_pid = pid;
    try {
        m_nPort = ReadPort(pipeFds[0], 30000);
    } catch (...) {
        ::close(pipeFds[0]);
        Stop();
        throw;
    }
    ::close(pipeFds[0]);
}

void CSimulatedScanner::Stop()
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    int nStatus = 0;
    // Waits again when a signal interrupts the call; collecting the status keeps the child from
    // staying behind as a zombie.
    while (::waitpid(m_pid, &nStatus, 0) < 0 && errno == EINTR) {
    }
    // Makes a second Stop() do nothing, so a process number that the system may have reused is not
    // signalled.
    m_pid = -1;
}

std::filesystem::path CSimulatedScanner::PutDocument(const std::string& strUser, const std::string& strName,
                                                     const std::string& strContents) const
{
    // An output stream does not create folders, so the mailbox folder has to exist first.
    std::filesystem::create_directories(Mailbox(strUser));
    const std::filesystem::path path = Mailbox(strUser) / strName;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(strContents.data(), static_cast<std::streamsize>(strContents.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
    return path;
}

// The same size and seed give the same bytes, so a test can call this again to get the expected
// contents. A shorter text is the beginning of a longer one with the same seed. The shifts turn a
// zero state into zero again; the constant lets seed 0 start from another value.
std::string CSimulatedScanner::Pattern(std::size_t nSize, unsigned nSeed)
{
    std::string strData(nSize, '\0');
    std::uint32_t nState = 2463534242u ^ nSeed;
    for (char& c : strData) {
        nState ^= nState << 13;
        nState ^= nState >> 17;
        nState ^= nState << 5;
        c = static_cast<char>(nState & 0xFF);
    }
    return strData;
}

std::filesystem::path CSimulatedScanner::PutPatternDocument(const std::string& strUser, const std::string& strName,
                                                            std::size_t nSize, unsigned nSeed) const
{
    return PutDocument(strUser, strName, Pattern(nSize, nSeed));
}

std::filesystem::path CSimulatedScanner::PutFolder(const std::string& strUser, const std::string& strName) const
{
    // Missing parent folders are created as well, and a folder that already exists is not an
    // error.
    const std::filesystem::path path = Mailbox(strUser) / strName;
    std::filesystem::create_directories(path);
    return path;
}

void CSimulatedScanner::SetModified(const std::filesystem::path& path, std::time_t when)
{
    // The first entry is the access time and the second the modification time; both get whole
    // seconds.
    const timespec times[2] = {{when, 0}, {when, 0}};
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
        throw std::system_error(errno, std::generic_category(), "utimensat");
}

}  // namespace kv::test
