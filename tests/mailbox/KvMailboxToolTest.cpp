// The kv-mailbox tool against the simulated scanner: its output, files and exit codes.
#include "support/scanner/SimulatedScanner.h"
#include "support/scanner/TlsCertificate.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

// Runs the kv-mailbox program as a separate process against a CSimulatedScanner and checks what a
// script would see: exit code, standard output, standard error and the files left behind. A test
// calls Start to bring up a scanner with the wanted faults, places documents in it, then calls Run
// as often as needed. Start has to come first, because Run takes the port and the folder for its
// own files from the scanner. Some results are checked on the scanner's disk, so that the tool's
// own report is not the only evidence.
extern char** environ;

namespace kv::test {
namespace {

struct CRun {
    // Stays -1 when the program could not be started or was ended by a signal.
    int nExit = -1;
    std::string strOut;
    std::string strErr;
};

// Reads in binary so that documents compare byte for byte. A file that cannot be opened gives an
// empty string.
std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

class KvMailboxTool : public ::testing::Test {
protected:
    // May be called again within a test: the new scanner replaces the old one, so documents have
    // to be placed anew.
    void Start(std::vector<std::string> faults = {})
    {
        CScannerOptions options;
        options.m_faults = std::move(faults);
        m_pScanner = std::make_unique<CSimulatedScanner>(options);
        m_pScanner->Start();
    }

    CRun Run(std::vector<std::string> command, const std::string& strPassword = "1001")
    {
        // The password from a file, as a script keeps it out of ps.
        const std::string strPasswordFile = (m_pScanner->Root() / "password").string();
        // The temporary stream closes at the end of this statement, so the password is on disk
        // before the tool starts.
        std::ofstream(strPasswordFile) << strPassword << "\n";
        std::vector<std::string> args = {
            KV_MAILBOX_TOOL, "--server", "127.0.0.1",       "--port",        std::to_string(m_pScanner->Port()),
            "--user",        "001",      "--password-file", strPasswordFile, "--timeout",
            "5000"};
        args.insert(args.end(), command.begin(), command.end());
        std::vector<char*> argv;
        // The pointers lead into the strings of args, which must not change from here until the
        // spawn. posix_spawn needs the null at the end to find the end of the list.
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        const std::string strOut = (m_pScanner->Root() / "tool.out").string();
        const std::string strErr = (m_pScanner->Root() / "tool.err").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Output goes to files and not to pipes, so the tool cannot block on a full pipe while the
        // test waits for it to exit. O_TRUNC removes the text of an earlier run.
        posix_spawn_file_actions_addopen(&actions, 1, strOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, strErr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = -1;
        CRun run;
        if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
            int nStatus = 0;
            ::waitpid(pid, &nStatus, 0);
            run.nExit = WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        run.strOut = ReadAll(strOut);
        run.strErr = ReadAll(strErr);
        return run;
    }

    std::unique_ptr<CSimulatedScanner> m_pScanner;
};

TEST_F(KvMailboxTool, ListsTheSameWayOnUnixAndDosServers)
{
    // A DOS listing gives no seconds, so the time is cut to a whole minute: 125 / 60 * 60 is 120.
    // Taking yesterday keeps the date out of the future.
    const std::time_t when = (std::time(nullptr) - 86400) / 60 * 60;
    std::tm fields{};
    ::gmtime_r(&when, &fields);
    char szDate[32];
    std::strftime(szDate, sizeof szDate, "%Y/%m/%d %H:%M:%S", &fields);
    // The first pass leaves the scanner at its defaults, the second takes MLSD away and lists in
    // DOS style. Both have to give the same rows.
    for (const std::vector<std::string>& faults : {std::vector<std::string>{}, {"--no-mlsd", "--dos-listing"}}) {
        Start(faults);
        // 1572864 is 1.5 times 1048576, hence the "1.5MB" expected below.
        CSimulatedScanner::SetModified(m_pScanner->PutPatternDocument("001", "a.tif", 1572864), when);
        CSimulatedScanner::SetModified(m_pScanner->PutFolder("001", "box.tif"), when);
        const CRun run = Run({"list"});
        EXPECT_EQ(run.nExit, 0) << run.strErr;
        std::istringstream lines(run.strOut);
        std::vector<std::string> rows;
        for (std::string strLine; std::getline(lines, strLine);)
            rows.push_back(strLine);
        // The order of the rows is not part of the check, so they are sorted to make the indexes
        // below fixed.
        std::sort(rows.begin(), rows.end());
        ASSERT_EQ(rows.size(), 2u) << run.strOut;
        EXPECT_EQ(rows[0], std::string("a.tif\t") + szDate + "\t1.5MB");
        // The 9 is the 8 characters of "box.tif" and its tab plus the tab after the date; with a
        // 19-character date, 28 characters are compared.
        EXPECT_EQ(rows[1].substr(0, 9 + std::strlen(szDate)), std::string("box.tif\t") + szDate + "\t");
        EXPECT_EQ(rows[1].substr(rows[1].size() - 6), "\t<DIR>");
    }
}

TEST_F(KvMailboxTool, MeasuresDownloadsAndRemoves)
{
    Start();
    // The 7 extra bytes keep the length off any round block size, so a lost last piece would show.
    const std::string strData = CSimulatedScanner::Pattern(3 * 1024 * 1024 + 7, 9);
    const auto source = m_pScanner->PutDocument("001", "doc.tif", strData);
    const auto destination = m_pScanner->Root() / "copy.tif";

    CRun run = Run({"length", "doc.tif"});
    EXPECT_EQ(run.nExit, 0);
    EXPECT_EQ(run.strOut, std::to_string(strData.size()) + "\n");

    run = Run({"get", "doc.tif", destination.string()});
    EXPECT_EQ(run.nExit, 0) << run.strErr;
    EXPECT_TRUE(ReadAll(destination) == strData);

    run = Run({"rm", "doc.tif"});
    EXPECT_EQ(run.nExit, 0);
    // Looks at the document's path on the scanner's disk, not at what the tool says.
    EXPECT_FALSE(std::filesystem::exists(source));
}

TEST_F(KvMailboxTool, FailuresExitNonZeroWithTheErrorText)
{
    // The scanner refuses to delete, so rm fails although the document exists.
    Start({"--refuse-dele"});
    m_pScanner->PutDocument("001", "doc.tif", "data");
    const auto destination = m_pScanner->Root() / "never.tif";
    struct Case {
        std::vector<std::string> command;
        std::string strPassword;
        std::string strError;
    };
    // An empty error text means that only the exit code is checked.
    const std::vector<Case> cases = {
        {{"list"}, "wrong", "The server did not accept the user name or password.\n"},
        {{"length", "missing.tif"}, "1001", "The file could not be found.\n"},
        {{"get", "missing.tif", destination.string()}, "1001", "The file could not be found.\n"},
        {{"rm", "doc.tif"}, "1001", "The server did not remove doc.tif.\n"},
        {{"frobnicate"}, "1001", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command[0]);
        const CRun run = Run(c.command, c.strPassword);
        EXPECT_NE(run.nExit, 0);
        if (!c.strError.empty()) {
            // The whole of standard error is compared, so an extra line would fail too.
            EXPECT_EQ(run.strErr, c.strError);
        }
        // Whichever password the run used must not turn up in the error output.
        EXPECT_EQ(run.strErr.find(c.strPassword == "wrong" ? "wrong" : "1001"), std::string::npos);
    }
    // A failed get leaves no file at the destination, not even an empty one.
    EXPECT_FALSE(std::filesystem::exists(destination));
    EXPECT_TRUE(std::filesystem::exists(m_pScanner->Mailbox("001") / "doc.tif"));
}

}  // namespace
}  // namespace kv::test

namespace kv::test {
namespace {

TEST_F(KvMailboxTool, TlsWithAPinPrintsTheFingerprintAndRefusesWithoutOne)
{
    const CTlsCertificate certificate;
    Start({"--tls=" + certificate.PemPath().string(), "--tls-required"});
    m_pScanner->PutDocument("001", "doc.tif", "II*\0tls");
    const std::string strSeen = "certificate SHA-256 " + certificate.Fingerprint();
    CRun run = Run({"--tls", "required", "--pin", certificate.Fingerprint(), "list"});
    EXPECT_EQ(run.nExit, 0) << run.strErr;
    // rfind with position 0 matches at the very start only, so the listing has to open standard
    // output and the fingerprint line must stay on standard error.
    EXPECT_EQ(run.strOut.rfind("doc.tif\t", 0), 0u) << run.strOut;
    EXPECT_NE(run.strErr.find(strSeen), std::string::npos) << run.strErr;
    // Without a pin the certificate is refused, yet its fingerprint is still printed, which gives
    // the user the value to pass to --pin.
    run = Run({"--tls", "auto", "list"});
    EXPECT_NE(run.nExit, 0);
    EXPECT_NE(run.strErr.find("not trusted"), std::string::npos) << run.strErr;
    EXPECT_NE(run.strErr.find(strSeen), std::string::npos) << run.strErr;
    // Arguments that cannot be understood exit with 2. "12:34" is two bytes, while a SHA-256
    // fingerprint has 32.
    EXPECT_EQ(Run({"--tls", "sometimes", "list"}).nExit, 2);
    EXPECT_EQ(Run({"--pin", "12:34", "list"}).nExit, 2);
}

}  // namespace
}  // namespace kv::test
