// Where the tools take the mailbox password from: a file, the command line (with a warning),
// KV_PASSWORD, or the terminal without echo.
#include "tools/common/PasswordInput.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Gives each test its own temporary folder and an environment without KV_PASSWORD, so a value
// inherited from the shell or left by an earlier test cannot decide which password is found.
class PasswordInputTest : public ::testing::Test {
protected:
    PasswordInputTest()
    {
        // mkdtemp replaces the X's in place, so it needs a writable string rather than a literal.
        std::string strTemplate = (fs::temp_directory_path() / "kvpass.XXXXXX").string();
        m_root = ::mkdtemp(strTemplate.data());
        ::unsetenv("KV_PASSWORD");
    }
    ~PasswordInputTest() override
    {
        ::unsetenv("KV_PASSWORD");
        // The error_code overload reports failure without throwing; an exception leaving a
        // destructor would end the whole test program.
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }
    // The running number keeps files of one test apart: the first is p0, the next p1.
    std::string File(const std::string& strText)
    {
        const fs::path path = m_root / ("p" + std::to_string(m_nFiles++));
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path is handed out.
        std::ofstream(path, std::ios::binary) << strText;
        return path.string();
    }
    fs::path m_root;
    int m_nFiles = 0;
};

TEST_F(PasswordInputTest, AFileGivesItsFirstLine)
{
    struct Case {
        std::string strText;
        std::optional<std::string> expected;
    };
    // An empty file is an empty password, not a missing one; CR LF is stripped as a whole, but
    // blanks belong to the password. One character over the limit is refused, not cut down to fit.
    const Case kCases[] = {
        {"1234\n", "1234"},
        {"1234\r\nsecond line\n", "1234"},
        {"no line feed", "no line feed"},
        {"", ""},
        {" blanks kept \n", " blanks kept "},
        {std::string(kvtools::kMaxPasswordChars + 1, 'x'), std::nullopt},
    };
    for (const Case& c : kCases) {
        std::string strError;
        EXPECT_EQ(kvtools::ReadPasswordFile(File(c.strText), strError), c.expected) << c.strText.substr(0, 20);
        EXPECT_EQ(strError.empty(), c.expected.has_value());
    }
    std::string strError;
    EXPECT_EQ(kvtools::ReadPasswordFile((m_root / "missing").string(), strError), std::nullopt);
    EXPECT_NE(strError.find("missing"), std::string::npos);
    strError.clear();
    // Unlike a missing file, a folder can be opened for reading on Linux; it is the read that
    // fails.
    EXPECT_EQ(kvtools::ReadPasswordFile(m_root.string(), strError), std::nullopt) << "a folder";
}

TEST_F(PasswordInputTest, TheFileComesFirstThenTheCommandLineWithAWarningThenTheEnvironment)
{
    ::setenv("KV_PASSWORD", "from env", 1);
    // All three sources are set at the start and then taken away one by one, so each result shows
    // which source ranks next.
    kvtools::CPasswordOptions options;
    options.strFile = File("from file\n");
    options.strArgument = "from argument";
    EXPECT_EQ(kvtools::ReadPassword("kv-test", options, false).strPassword, "from file");

    options.strFile.reset();
    testing::internal::CaptureStderr();
    EXPECT_EQ(kvtools::ReadPassword("kv-test", options, false).strPassword, "from argument");
    const std::string strWarning = testing::internal::GetCapturedStderr();
    EXPECT_NE(strWarning.find("kv-test: warning: --password is visible"), std::string::npos) << strWarning;
    // The warning must not itself reveal the password.
    EXPECT_EQ(strWarning.find("from argument"), std::string::npos);

    options.strArgument.reset();
    EXPECT_EQ(kvtools::ReadPassword("kv-test", options, false).strPassword, "from env");
    ::unsetenv("KV_PASSWORD");
    EXPECT_EQ(kvtools::ReadPassword("kv-test", options, false).strPassword, std::nullopt);

    options.strFile = (m_root / "missing").string();
    const kvtools::CPasswordResult failed = kvtools::ReadPassword("kv-test", options, false);
    EXPECT_EQ(failed.strPassword, std::nullopt);
    EXPECT_FALSE(failed.strError.empty());
}

// The prompt on a real pseudo-terminal: what is typed is read, and never echoed.
TEST_F(PasswordInputTest, TheTerminalIsAskedWithoutEcho)
{
    const int fdMaster = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(fdMaster, 0);
    ASSERT_EQ(::grantpt(fdMaster), 0);
    ASSERT_EQ(::unlockpt(fdMaster), 0);
    // ptsname may return a static buffer, so the name is copied before the fork.
    const std::string strSlave = ::ptsname(fdMaster);
    int fdResult[2];
    ASSERT_EQ(::pipe(fdResult), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();
        // This works because setsid left the child a session leader without a terminal; Linux then
        // adopts the first one opened without O_NOCTTY.
        const int fdSlave = ::open(strSlave.c_str(), O_RDWR);  // becomes the controlling terminal
        if (fdSlave < 0)
            ::_exit(3);
        const auto password = kvtools::AskTerminal("Mailbox password: ");
        // The answer travels through the pipe, so the terminal carries only prompt and echo. The
        // prefix tells an empty password ("got:") from no password ("none").
        const std::string strOut = password ? "got:" + *password : "none";
        if (::write(fdResult[1], strOut.data(), strOut.size()) < 0)
            ::_exit(4);
        ::_exit(0);
    }
    ::close(fdResult[1]);
    // Waits for the prompt, types, then collects everything the terminal showed.
    std::string strShown;
    char buffer[256];
    pollfd poller{fdMaster, POLLIN, 0};
    // Typing before the prompt appears could be echoed by a terminal whose echo is still on. The
    // five seconds limit each wait, not the whole loop.
    while (strShown.find("password: ") == std::string::npos && ::poll(&poller, 1, 5000) > 0) {
        const ssize_t n = ::read(fdMaster, buffer, sizeof buffer);
        if (n <= 0)
            break;
        strShown.append(buffer, static_cast<std::size_t>(n));
    }
    ASSERT_NE(strShown.find("Mailbox password: "), std::string::npos) << strShown;
    ASSERT_EQ(::write(fdMaster, "s3cret\n", 7), 7);
    std::string strResult;
    // Reads until end of file, which comes once the child exits, and only because the parent
    // closed its own write end above.
    for (ssize_t n; (n = ::read(fdResult[0], buffer, sizeof buffer)) > 0;)
        strResult.append(buffer, static_cast<std::size_t>(n));
    // Picks up a late echo: the loop stops after 200 ms of silence, or when the read fails because
    // the child's side is closed.
    while (::poll(&poller, 1, 200) > 0) {
        const ssize_t n = ::read(fdMaster, buffer, sizeof buffer);
        if (n <= 0)
            break;
        strShown.append(buffer, static_cast<std::size_t>(n));
    }
    int nStatus = 0;
    ::waitpid(pid, &nStatus, 0);
    ::close(fdResult[0]);
    ::close(fdMaster);
    EXPECT_EQ(strResult, "got:s3cret");
    EXPECT_EQ(strShown.find("s3cret"), std::string::npos) << strShown;
}

}  // namespace
