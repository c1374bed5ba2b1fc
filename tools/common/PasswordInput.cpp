/*
 * Finds a password by trying the possible sources in a fixed order; the first one that is set
 * decides, and the later ones are not looked at. File and terminal input share one line reader, so
 * both have the same length limit and line ending rules. Everything works on raw descriptors,
 * which lets the prompt reach the terminal even when standard input and output are redirected.
 */
#include "PasswordInput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kvtools {

namespace {

// Reads up to the first line feed, at most nMax characters; false when the line is longer.
bool ReadLine(int fd, std::string& strLine, std::size_t nMax)
{
    strLine.clear();
    char c = 0;
    for (;;) {
        // One byte at a time, so nothing after the line feed is taken from a pipe or terminal.
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || c == '\n')
            break;
        // With nMax 1024, 1024 characters and a line feed pass; a 1025th character makes the line
        // too long.
        if (strLine.size() == nMax)
            return false;
        strLine += c;
    }
    if (!strLine.empty() && strLine.back() == '\r')
        strLine.pop_back();
    return true;
}

// Goes on after a short write from where it stopped; an error ends it silently.
void WriteText(int fd, const std::string& strText)
{
    std::size_t nDone = 0;
    while (nDone < strText.size()) {
        const ssize_t n = ::write(fd, strText.data() + nDone, strText.size() - nDone);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        nDone += static_cast<std::size_t>(n);
    }
}

}  // namespace

std::optional<std::string> ReadPasswordFile(const std::string& strPath, std::string& strError)
{
    const int fd = ::open(strPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        strError = strPath + ": " + std::strerror(errno);
        return std::nullopt;
    }
    struct stat st { };
    std::string strLine;
    // The check is made on the open descriptor, so it applies to the very file that is read.
    if (::fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode))) {
        strError = strPath + ": not a regular file or a pipe";
    } else if (!ReadLine(fd, strLine, kMaxPasswordChars)) {
        strError = strPath + ": the first line is longer than a password can be";
    }
    ::close(fd);
    // strError doubles as the failure flag, so callers must pass it in empty.
    if (!strError.empty())
        return std::nullopt;
    return strLine;
}

std::optional<std::string> AskTerminal(const char* pszPrompt)
{
    const int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    termios saved{};
    const bool bTerminal = ::tcgetattr(fd, &saved) == 0;
    if (bTerminal) {
        termios quiet = saved;
        quiet.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHOE | ECHOK | ECHONL));
        // Line mode keeps the terminal's own editing, such as backspace, working while nothing is
        // shown.
        quiet.c_lflag |= ICANON;
        ::tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    WriteText(fd, pszPrompt);
    std::string strLine;
    const bool bFits = ReadLine(fd, strLine, kMaxPasswordChars);
    if (bTerminal)
        ::tcsetattr(fd, TCSAFLUSH, &saved);
    // The user's Enter was not echoed, so the line is ended here.
    WriteText(fd, "\n");
    ::close(fd);
    if (!bFits)
        return std::nullopt;
    return strLine;
}

CPasswordResult ReadPassword(const char* pszTool, const CPasswordOptions& options, bool bAskTerminal)
{
    CPasswordResult result;
    if (options.strFile) {
        // A file that fails ends the search with strError set; no other source is tried in its
        // place.
        result.strPassword = ReadPasswordFile(*options.strFile, result.strError);
        return result;
    }
    if (options.strArgument) {
        std::fprintf(stderr,
                     "%s: warning: --password is visible to every user of this machine (ps); "
                     "use KV_PASSWORD, --password-file or the prompt instead.\n",
                     pszTool);
        result.strPassword = *options.strArgument;
        return result;
    }
    if (const char* pszPassword = std::getenv("KV_PASSWORD"); pszPassword != nullptr) {
        result.strPassword = pszPassword;
        return result;
    }
    if (bAskTerminal)
        result.strPassword = AskTerminal("Mailbox password: ");
    return result;
}

}  // namespace kvtools
