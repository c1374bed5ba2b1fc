/*
 * Runs the debug log in test folders and compares the files it leaves, and in places its standard
 * output, with the expected lines. A test writes an ini with Configure, loads it through
 * DebugLogStartUp, logs, and takes the text apart with SplitLines, LevelOf and MessageOf, which
 * share one line pattern. The log's state belongs to the process and carries over from test to
 * test, so a test that logs here configures and starts it first. What needs a fresh process, a
 * second writer or a foreign lock holder runs in the child program KV_LOG_WRITER.
 */
#include "log/DebugLog.h"
#include "platform/NamedEvent.h"
#include "platform/Thread.h"
#include "tests/platform/ChildProcess.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <thread>

namespace {

using kv::test::CChildProcess;
using kv::test::ReadFile;
using kv::test::WriteFile;

// Lines of a log text, each without its LF; a well-formed line still ends with its CR.
std::vector<std::string> SplitLines(const std::string& strText)
{
    std::vector<std::string> lines;
    std::size_t nStart = 0;
    while (nStart < strText.size()) {
        std::size_t nEnd = strText.find('\n', nStart);
        // A rest without LF still counts as a line, while a closing LF adds no empty one: "a\nb"
        // and "a\nb\n" both give two lines.
        if (nEnd == std::string::npos)
            nEnd = strText.size();
        lines.push_back(strText.substr(nStart, nEnd - nStart));
        nStart = nEnd + 1;
    }
    return lines;
}

// Groups 1 to 7 hold the date and time fields, 8 the level, 9 the thread number with at least
// three digits and 10 the message. The message needs at least one character, so an empty result of
// MessageOf can only mean a malformed line. The dot matches neither CR nor LF, so a line with a
// stray CR inside fails as well.
const std::regex& LinePattern()
{
    static const std::regex pattern(
        R"(^(\d{2})/(\d{2})/(\d{2}) (\d{2}):(\d{2}):(\d{2})\.(\d{3}) (ERR|log|vbs) (\d{3,})  (.+)\r$)");
    return pattern;
}

// The message of a well-formed line, or "" when the line is not one.
std::string MessageOf(const std::string& strLine)
{
    std::smatch match;
    return std::regex_match(strLine, match, LinePattern()) ? match[10].str() : std::string();
}

// Gives "" for a malformed line, so such a line shows up as a mismatch in the tests that compare
// levels.
std::string LevelOf(const std::string& strLine)
{
    std::smatch match;
    return std::regex_match(strLine, match, LinePattern()) ? match[8].str() : std::string();
}

// GoogleTest builds a new fixture object for each test, so each one works with its own m_folders.
class DebugLogTest : public ::testing::Test {
protected:
    std::filesystem::path LogFile() const { return m_folders.System() / DEBUGLOG_FILE; }
    // Counts back from the live file: 1 is the file rotated last, and higher numbers are older.
    std::filesystem::path Generation(int n) const { return LogFile().string() + "." + std::to_string(n); }

    // Only writes the ini. A running log keeps its settings until the next DebugLogStartUp.
    void Configure(const std::string& strSettings)
    {
        WriteFile(m_folders.System() / DEBUGLOG_INI, "[DebugLog]\n" + strSettings);
    }
    // Configures and starts the log, then forgets the start lines.
    void Start(const std::string& strSettings)
    {
        Configure(strSettings);
        DebugLogStartUp("Dec 13 2002", "11:09:44");
        // With a mode that leaves out the start lines there is no file to delete; remove then
        // returns false and does not throw.
        std::filesystem::remove(LogFile());
    }
    int Run(std::vector<std::string> args)
    {
        // The program goes in front, so callers pass only its command and arguments. They get back
        // the child's exit code, where 0 is success and 100 an unknown command.
        args.insert(args.begin(), KV_LOG_WRITER);
        CChildProcess child(args, true);
        return child.Wait();
    }
    std::vector<std::string> LogLines() const { return SplitLines(ReadFile(LogFile())); }

    kv::test::CTestFolders m_folders;
};

TEST_F(DebugLogTest, StartUpWritesTheThreeStartLinesAndShutDownTheEndLine)
{
    // Bit 2 alone enables the log level, so all four lines must have been written at that level to
    // appear.
    Configure("Mode=2\n");
    DebugLogStartUp("Dec 13 2002", "11:09:44");
    DebugLogShutDown();
    const auto lines = LogLines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(MessageOf(lines[0]), "----------  log start  ----------");
    EXPECT_EQ(MessageOf(lines[1]), "compiled Dec 13 2002 11:09:44");
    EXPECT_EQ(MessageOf(lines[2]), "RELEASE version.");
    EXPECT_EQ(MessageOf(lines[3]), "----------  log end  ----------");
    for (const std::string& line : lines)
        EXPECT_EQ(LevelOf(line), "log");
}

TEST_F(DebugLogTest, LinesCarryTheLocalTimeAndTheThreadAndEndWithCrLf)
{
    Start("Mode=7\n");
    DebugLogError("%s %d", "connect failed", 12017);
    const std::string strText = ReadFile(LogFile());
    // Must stop the test here: on a shorter text, size() - 2 would wrap round and substr would
    // throw.
    ASSERT_GE(strText.size(), 2u);
    EXPECT_EQ(strText.substr(strText.size() - 2), "\r\n");
    std::smatch match;
    const std::string strLine = SplitLines(strText).at(0);
    ASSERT_TRUE(std::regex_match(strLine, match, LinePattern())) << strLine;
    EXPECT_EQ(match[8].str(), "ERR");
    EXPECT_EQ(std::stoul(match[9].str()), GetCurrentThreadId());
    EXPECT_EQ(match[10].str(), "connect failed 12017");
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900, so the year 2003 is 103 there and 03 in the line.
    EXPECT_EQ(std::stoi(match[1].str()), local.tm_year % 100);
}

TEST_F(DebugLogTest, ShortThreadNumbersArePaddedToThreeDigits)
{
    Start("Mode=7\n");
    char szLine[128];
    // The writer takes finished lines; the padding is the formatter's, checked on a made-up id.
    std::snprintf(szLine, sizeof szLine, "%.3d", 7);
    EXPECT_STREQ(szLine, "007");
    DebugLogError("x");
    // The pattern accepts no thread number below three digits, so a non-empty message shows that
    // the real line kept the width too.
    EXPECT_NE(MessageOf(LogLines().at(0)), "");
}

TEST_F(DebugLogTest, ModeAndRestrictedEventDecideWhichLevelsAreWritten)
{
    struct Case {
        const char* pszMode;
        bool bRestricted;
        const char* pszLevels;  // levels written, in call order ERR, log, vbs
    };
    // The mode is a mask: 1 is ERR, 2 is log and 4 is vbs, so 5 writes ERR and vbs. 0xF8 has none
    // of these bits and writes nothing. The restricted event replaces the mask: ERR alone is
    // written, even for modes 0 and 6, which lack its bit.
    constexpr Case kCases[] = {
        {"0", false, ""},
        {"0", true, "ERR"},
        {"7", true, "ERR"},
        {"7", false, "ERR log vbs"},
        {"2", false, "log"},
        {"4", false, "vbs"},
        {"5", false, "ERR vbs"},
        {"0xF8", false, ""},
        {"0xFF", false, "ERR log vbs"},
        {"6", true, "ERR"},
    };
    CNamedEvent restricted;
    for (const Case& c : kCases) {
        Start(std::string("Mode=") + c.pszMode + "\n");
        ASSERT_TRUE(restricted.Create(DEBUGLOG_RESTRICTED_EVENT));
        c.bRestricted ? restricted.Set() : restricted.Reset();
        DebugLogError("one");
        DebugLogMessage("two");
        DebugLogVerbose("three");
        std::string strLevels;
        for (const std::string& line : LogLines())
            strLevels += (strLevels.empty() ? "" : " ") + LevelOf(line);
        EXPECT_EQ(strLevels, c.pszLevels) << "mode " << c.pszMode << (c.bRestricted ? " restricted" : "");
        // Clears the event so that the next case does not start up in restricted mode.
        restricted.Reset();
    }
}

// The state before start-up is seen in a fresh process: this one has been started by other tests.
TEST_F(DebugLogTest, ModeIsTheConfiguredMask)
{
    CChildProcess early(std::vector<std::string>{KV_LOG_WRITER, "early"});
    EXPECT_EQ(early.ReadLine(), "mode 0");
    EXPECT_EQ(early.ReadLine(), "done");
    EXPECT_EQ(early.Wait(), 0);
    Start("Mode=0x0C\n");
    // 0x0C is 8 + 4. The mask comes back whole, with the 8 that belongs to none of the three
    // levels.
    EXPECT_EQ(DebugLogMode(), 0x0Cu);
    Start("Mode=0\n");
    EXPECT_EQ(DebugLogMode(), 0u);
}

TEST_F(DebugLogTest, ModeZeroWritesNothingNotEvenTheStartLines)
{
    Configure("Mode=0\n");
    // Capturing begins before start-up because the log also writes to standard output; mode 0 has
    // to silence both places.
    testing::internal::CaptureStdout();
    DebugLogStartUp();
    DebugLogError("e");
    DebugLogMessage("m");
    DebugLogVerbose("v");
    DebugLogShutDown();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(std::filesystem::exists(LogFile()));
}

TEST_F(DebugLogTest, NothingIsWrittenBeforeStartUp)
{
    // The ini already allows every level, so the silence can only come from the missing start-up.
    Configure("Mode=7\n");
    CChildProcess early(std::vector<std::string>{KV_LOG_WRITER, "early"});
    EXPECT_EQ(early.ReadLine(), "mode 0");
    EXPECT_EQ(early.ReadLine(), "done");
    // An empty read after "done" shows that the child's three log calls added nothing to its
    // output.
    EXPECT_EQ(early.ReadLine(), "");
    EXPECT_EQ(early.Wait(), 0);
    EXPECT_FALSE(std::filesystem::exists(LogFile()));
}

TEST_F(DebugLogTest, TheRestrictedEventSetByAnotherProcessTakesEffectAtOnce)
{
    Start("Mode=7\n");
    // The child has ended when Run returns, so the event must stay set beyond the process that set
    // it. This process sees the change without a new start-up.
    ASSERT_EQ(Run({"restrict", "on"}), 0);
    DebugLogError("during");
    DebugLogMessage("hidden");
    DebugLogVerbose("hidden");
    ASSERT_EQ(Run({"restrict", "off"}), 0);
    DebugLogVerbose("after");
    const auto lines = LogLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(MessageOf(lines[0]), "during");
    EXPECT_EQ(MessageOf(lines[1]), "after");
}

TEST_F(DebugLogTest, AnEmptyMessageWritesNoLine)
{
    Start("Mode=7\n");
    // The format has characters and only its result is empty, so the check has to come after
    // formatting.
    DebugLogError("%s", "");
    EXPECT_FALSE(std::filesystem::exists(LogFile()));
}

TEST_F(DebugLogTest, LinesAlsoGoToStandardOutput)
{
    Start("Mode=7\n");
    testing::internal::CaptureStdout();
    DebugLogVerbose("[FTP] %s", "Connect()");
    const std::string strOut = testing::internal::GetCapturedStdout();
    // Compares the raw bytes, time stamp and CR LF included: both places must receive the same
    // finished line.
    EXPECT_EQ(strOut, ReadFile(LogFile()));
    EXPECT_EQ(MessageOf(SplitLines(strOut).at(0)), "[FTP] Connect()");
}

TEST_F(DebugLogTest, OverlongLinesAreCutToTheBufferAndKeepTheirCrLf)
{
    Start("Mode=7\n");
    const std::string strLong(3000, 'x');
    DebugLogError("%s", strLong.c_str());
    // Shows that the cut line kept its LF. Without it the two texts would run together and
    // SplitLines would return one line.
    DebugLogError("next");
    const std::string strText = ReadFile(LogFile());
    const auto lines = SplitLines(strText);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].size() + 1, 1023u);  // 1024 bytes with the terminator
    EXPECT_EQ(lines[0].back(), '\r');
    EXPECT_NE(MessageOf(lines[0]).find("xxxx"), std::string::npos);
    EXPECT_EQ(MessageOf(lines[1]), "next");
}

TEST_F(DebugLogTest, OverlongPathsAreCutTo259Bytes)
{
    const std::string strFolder = m_folders.System().string();
    const std::string strConfigured = strFolder + "/" + std::string(400, 'p');
    Configure("Mode=7\nPath=" + strConfigured + "\n");
    DebugLogStartUp();
    // The limit applies to the joined path, not to the folder alone. With 400 letters in the
    // folder name the cut falls among them, so the fixed file name is lost and the log becomes a
    // file of p's directly in the system folder.
    const std::string strCut = (strConfigured + "/" + DEBUGLOG_FILE).substr(0, 259);
    ASSERT_TRUE(std::filesystem::exists(strCut)) << strCut;
    EXPECT_EQ(SplitLines(ReadFile(strCut)).size(), 3u);
}

TEST_F(DebugLogTest, PathNamesTheFolderOfTheFixedFileName)
{
    const auto folder = m_folders.Root() / "logs";
    std::filesystem::create_directories(folder);
    Configure("Mode=7\nPath=" + folder.string() + "\n");
    DebugLogStartUp();
    EXPECT_EQ(SplitLines(ReadFile(folder / DEBUGLOG_FILE)).size(), 3u);
    EXPECT_FALSE(std::filesystem::exists(LogFile()));
    // The lock is named after the file name, the event is one for all logs.
    EXPECT_TRUE(std::filesystem::exists(m_folders.Runtime() / "kv-mutex-B_LIB__DEBUGLOG_MUTEX_QalTwDS.log"));
    EXPECT_TRUE(std::filesystem::exists(m_folders.Runtime() / "kv-event-B_LIB__DEBUGLOG_RESTRICTED_MODE_EVENT"));
}

TEST_F(DebugLogTest, WithoutAPathTheLogGoesToWindirElseTheSystemFolder)
{
    Configure("Mode=7\n");
    DebugLogStartUp();
    EXPECT_TRUE(std::filesystem::exists(LogFile()));

    const auto windir = m_folders.Root() / "windir";
    std::filesystem::create_directories(windir);
    ::setenv("WINDIR", windir.c_str(), 1);
    // A second start-up in the same process must work out the folder anew. Its start lines create
    // the file that is checked below.
    DebugLogStartUp();
    ::unsetenv("WINDIR");
    EXPECT_TRUE(std::filesystem::exists(windir / DEBUGLOG_FILE));
}

// Writes 16 lines of about 340 bytes with a limit of 1000: each third line crosses the limit.
class DebugLogRotationTest : public DebugLogTest {
protected:
    void WriteSixteenLines(const std::string& strGenerations)
    {
        // The count is passed as text so that a test can also give a value beyond the range of
        // int.
        Start("Mode=7\nSize=1000\nGeneration=" + strGenerations + "\n");
        for (int i = 1; i <= 16; ++i)
            DebugLogError("line %02d %s", i, std::string(300, '.').c_str());
    }
    std::vector<int> Numbers(const std::filesystem::path& file) const
    {
        std::vector<int> numbers;
        // The number stands behind "line ", at offset 5. For a malformed line MessageOf gives "",
        // and substr throws there, which fails the test.
        for (const std::string& line : SplitLines(ReadFile(file)))
            numbers.push_back(std::stoi(MessageOf(line).substr(5, 2)));
        return numbers;
    }
};

TEST_F(DebugLogRotationTest, ThreeGenerationsKeepTheNewestThreeFiles)
{
    WriteSixteenLines("3");
    EXPECT_EQ(Numbers(LogFile()), (std::vector<int>{16}));
    EXPECT_EQ(Numbers(Generation(1)), (std::vector<int>{13, 14, 15}));  // holds the line that crossed
    EXPECT_EQ(Numbers(Generation(2)), (std::vector<int>{10, 11, 12}));
    EXPECT_EQ(Numbers(Generation(3)), (std::vector<int>{7, 8, 9}));
    EXPECT_FALSE(std::filesystem::exists(Generation(4)));
}

TEST_F(DebugLogRotationTest, OneGenerationKeepsOnePreviousFile)
{
    WriteSixteenLines("1");
    EXPECT_EQ(Numbers(LogFile()), (std::vector<int>{16}));
    EXPECT_EQ(Numbers(Generation(1)), (std::vector<int>{13, 14, 15}));
    EXPECT_FALSE(std::filesystem::exists(Generation(2)));
}

TEST_F(DebugLogRotationTest, ZeroGenerationsDeleteTheFullLog)
{
    WriteSixteenLines("0");
    // Each full file is deleted instead of renamed, so only the line after the fifth rotation is
    // left.
    EXPECT_EQ(Numbers(LogFile()), (std::vector<int>{16}));
    EXPECT_FALSE(std::filesystem::exists(Generation(1)));
}

TEST_F(DebugLogRotationTest, MissingGenerationsAreSkippedWithoutHarm)
{
    Start("Mode=7\nSize=1000\nGeneration=3\n");
    // Plants generation 1 without 2 and 3, so the rotation meets gaps at the old end and must
    // still move 1 to 2 before the live file takes its place.
    WriteFile(Generation(1), "old first\r\n");
    for (int i = 1; i <= 3; ++i)
        DebugLogError("line %02d %s", i, std::string(300, '.').c_str());
    // The size is checked after a line is written: the third line triggers the rotation itself,
    // and no live file exists until another line comes.
    EXPECT_FALSE(std::filesystem::exists(LogFile()));
    EXPECT_EQ(Numbers(Generation(1)), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(ReadFile(Generation(2)), "old first\r\n");
    EXPECT_FALSE(std::filesystem::exists(Generation(3)));
}

TEST_F(DebugLogRotationTest, AHugeGenerationCountStillRotatesPromptly)
{
    // The largest 32-bit unsigned value. A rotation that counted down from it one name at a time
    // would keep the test waiting for billions of steps.
    WriteSixteenLines("4294967295");
    EXPECT_EQ(Numbers(LogFile()), (std::vector<int>{16}));
    // Five rotations moved the first file to generation 5, and nothing was dropped on the way.
    EXPECT_EQ(Numbers(Generation(5)), (std::vector<int>{1, 2, 3}));
}

// Every line of every file is whole, and each writer's lines are all there exactly once.
void ExpectAllLinesOnce(const std::vector<std::string>& lines, const std::vector<std::string>& tags, int nCount)
{
    // A multiset keeps duplicates: the size check then finds a line written twice, and the count
    // check one that is missing. The order is not tested, as the writers run at the same time.
    std::map<std::string, std::multiset<int>> seen;
    for (const std::string& line : lines) {
        const std::string strMessage = MessageOf(line);
        ASSERT_FALSE(strMessage.empty()) << "torn line: " << line;
        // Start and end lines have the log level. They must be whole like the others but carry no
        // number to count.
        if (LevelOf(line) != "ERR")
            continue;
        const std::size_t nBlank = strMessage.find(' ');
        // From "alpha 000012 ..." this takes the tag "alpha" and the number 12.
        seen[strMessage.substr(0, nBlank)].insert(std::stoi(strMessage.substr(nBlank + 1, 6)));
    }
    for (const std::string& tag : tags) {
        // A tag that never appeared gets an empty set from operator[] and fails here with size 0.
        ASSERT_EQ(seen[tag].size(), static_cast<std::size_t>(nCount)) << tag;
        for (int i = 0; i < nCount; ++i)
            ASSERT_EQ(seen[tag].count(i), 1u) << tag << " " << i;
    }
}

TEST_F(DebugLogTest, SeveralProcessesWriteWholeLinesAndLoseNone)
{
    // Mode 3 is ERR plus log, so start and end lines are mixed in, and the limit is too high for a
    // rotation.
    Configure("Mode=3\nSize=100000000\n");
    const std::vector<std::string> tags = {"alpha", "bravo", "charlie", "delta"};
    std::vector<std::unique_ptr<CChildProcess>> writers;
    for (const std::string& tag : tags)
        writers.push_back(
            std::make_unique<CChildProcess>(std::vector<std::string>{KV_LOG_WRITER, "write", tag, "300"}, true));
    // Waits only after all writers have been started, so that they compete for the file.
    for (auto& writer : writers)
        ASSERT_EQ(writer->Wait(), 0);
    const auto lines = LogLines();
    // Each writer adds three start lines and one end line to its 300, which makes 4 * 304 = 1216.
    EXPECT_EQ(lines.size(), tags.size() * (300 + 4));
    ExpectAllLinesOnce(lines, tags, 300);
}

TEST_F(DebugLogTest, SeveralProcessesRotatingTogetherLoseNoLine)
{
    // 500 generations are more than this run can fill, so none is deleted: a line has at most 1023
    // bytes, a file over 4000 bytes therefore holds at least four, and 800 lines give at most 200
    // files.
    Configure("Mode=1\nSize=4000\nGeneration=500\n");
    const std::vector<std::string> tags = {"alpha", "bravo", "charlie", "delta"};
    std::vector<std::unique_ptr<CChildProcess>> writers;
    for (const std::string& tag : tags)
        writers.push_back(
            std::make_unique<CChildProcess>(std::vector<std::string>{KV_LOG_WRITER, "write", tag, "200"}, true));
    for (auto& writer : writers)
        ASSERT_EQ(writer->Wait(), 0);
    std::vector<std::string> lines = LogLines();
    int nGenerations = 0;
    // Stops at the first missing number. A gap left by a bad rotation would hide the files behind
    // it, and their lines would then be reported as missing.
    for (int n = 1; std::filesystem::exists(Generation(n)); ++n) {
        ++nGenerations;
        const std::string strText = ReadFile(Generation(n));
        EXPECT_GT(strText.size(), 4000u);          // rotated only past the limit
        EXPECT_LT(strText.size(), 4000u + 1024u);  // by at most one line
        for (std::string& line : SplitLines(strText))
            lines.push_back(std::move(line));
    }
    EXPECT_GT(nGenerations, 10);
    ExpectAllLinesOnce(lines, tags, 200);
}

TEST_F(DebugLogTest, SeveralThreadsOfOneProcessWriteWholeLines)
{
    Start("Mode=1\nSize=100000000\n");
    const std::vector<std::string> tags = {"t0", "t1", "t2", "t3"};
    testing::internal::CaptureStdout();
    std::vector<std::thread> threads;
    // The lambda refers to the element in tags, not to the loop variable's own copy, so it stays
    // valid until the threads are joined below.
    for (const std::string& tag : tags)
        threads.emplace_back([&tag] {
            for (int i = 0; i < 250; ++i)
                DebugLogError("%s %06d %s", tag.c_str(), i, "................");
        });
    for (std::thread& thread : threads)
        thread.join();
    const std::string strOut = testing::internal::GetCapturedStdout();
    ExpectAllLinesOnce(LogLines(), tags, 250);
    // Standard output is checked like the file, since threads could tear lines there as well.
    ExpectAllLinesOnce(SplitLines(strOut), tags, 250);
}

TEST_F(DebugLogTest, AWriterThatDiedHoldingTheLockDoesNotBlockTheOthers)
{
    Start("Mode=7\n");
    {
        CChildProcess holder(std::vector<std::string>{KV_LOG_WRITER, "hold-lock"});
        // Waits for the child's report, because a kill before it has the lock would test nothing.
        ASSERT_EQ(holder.ReadLine(), "held");
        holder.Kill();
        holder.Wait();
    }
    DebugLogError("still written");
    // Exactly one line: the dead holder's lock was taken over at once, with no notice of dropped
    // lines before it.
    ASSERT_EQ(LogLines().size(), 1u);
    EXPECT_EQ(MessageOf(LogLines()[0]), "still written");
}

TEST_F(DebugLogTest, AFileThatCannotBeOpenedLosesTheLineQuietly)
{
    const auto folder = m_folders.Root() / "nowhere" / "deeper";
    Configure("Mode=7\nPath=" + folder.string() + "\n");
    testing::internal::CaptureStdout();
    DebugLogStartUp();
    DebugLogError("lost in the file, seen on the output");
    const std::string strOut = testing::internal::GetCapturedStdout();
    EXPECT_NE(strOut.find("seen on the output"), std::string::npos);
    // The log must not create the missing folders of its path.
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST_F(DebugLogTest, WriteLineAppendsAFinishedLineToTheGivenFile)
{
    Start("Mode=7\n");
    const auto other = m_folders.Root() / "other.log";
    testing::internal::CaptureStdout();
    DebugLogWriteLine(other.c_str(), "ready-made line\r\n");
    // An empty file name leaves only the output. In both calls the text passes unchanged, without
    // time, level or thread.
    DebugLogWriteLine("", "only on the output\r\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ready-made line\r\nonly on the output\r\n");
    EXPECT_EQ(ReadFile(other), "ready-made line\r\n");
}

// Texts from servers and files reach the log: none of them can move the terminal that shows
// the output or start a forged line of its own.
TEST_F(DebugLogTest, ControlCharactersInMessagesAreWrittenEscaped)
{
    Start("Mode=7\n");
    struct Case {
        std::string strText;
        const char* pszWritten;
    };
    // Control characters become four visible characters, so ESC is written as \x1b. Tabs and bytes
    // from 0x80 up stay, which keeps UTF-8 text readable. In the third case the escaped CR LF
    // holds the imitated log line inside the message of the real one.
    const Case kCases[] = {
        {"plain\ttab stays", "plain\ttab stays"},
        {"\x1b[2J\x1b[Hcleared", "\\x1b[2J\\x1b[Hcleared"},
        {"550 no\r\n03/03/05 14:03:07.045 ERR 001  forged", "550 no\\x0d\\x0a03/03/05 14:03:07.045 ERR 001  forged"},
        {"bell\x07 del\x7f end", "bell\\x07 del\\x7f end"},
        {"caf\xc3\xa9 stays as it is", "caf\xc3\xa9 stays as it is"},
    };
    testing::internal::CaptureStdout();
    for (const Case& c : kCases)
        DebugLogError("reply: %s", c.strText.c_str());
    const std::string strOut = testing::internal::GetCapturedStdout();
    const auto lines = LogLines();
    // A line break that got through would add a line and fail here, before the loop could index
    // past kCases.
    ASSERT_EQ(lines.size(), std::size(kCases));
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(MessageOf(lines[i]), std::string("reply: ") + kCases[i].pszWritten);
    EXPECT_EQ(strOut, ReadFile(LogFile()));
    // Escapes are never cut in half at the end of a long line.
    Start("Mode=7\n");
    DebugLogError("%s", std::string(2000, '\x1b').c_str());
    const std::string strLong = MessageOf(LogLines().at(0));
    ASSERT_FALSE(strLong.empty());
    // The message consists of four-byte escapes only, so a length that is no multiple of 4 would
    // mean a split one.
    EXPECT_EQ(strLong.size() % 4, 0u);
    EXPECT_EQ(strLong.substr(strLong.size() - 4), "\\x1b");
}

TEST_F(DebugLogTest, ALinkAtTheLogsNameIsNotFollowedAndNewLogsAreNotWorldWritable)
{
    Start("Mode=7\n");
    const auto target = m_folders.Root() / "root-only.txt";
    WriteFile(target, "private\n");
    std::filesystem::create_symlink(target, LogFile());
    DebugLogError("must not reach the target");
    EXPECT_EQ(ReadFile(target), "private\n");
    // The link itself must also stay: the line is lost rather than written to a file put in the
    // link's place.
    EXPECT_TRUE(std::filesystem::is_symlink(LogFile()));

    std::filesystem::remove(LogFile());
    // With a umask of 0 the file shows exactly the permissions the log asks for; a usual umask
    // could hide bits that are too wide. The umask belongs to the whole process, so it is put back
    // right after the call.
    const mode_t nOld = ::umask(0);
    DebugLogError("fresh file");
    ::umask(nOld);
    struct stat st { };
    ASSERT_EQ(::stat(LogFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(DebugLogTest, AHeldLockDropsTheLineAfterItsWaitAndTheNextLineSaysSo)
{
    Start("Mode=7\n");
    {
        CChildProcess holder(std::vector<std::string>{KV_LOG_WRITER, "hold-lock"});
        ASSERT_EQ(holder.ReadLine(), "held");
        // The holder is alive, so this call blocks for the full wait and then gives up. The line
        // did not even create the file.
        DebugLogError("waits, then is dropped");
        EXPECT_FALSE(std::filesystem::exists(LogFile()));
        holder.Kill();
        holder.Wait();
    }
    // With the holder gone the lock is free, and the log reports the dropped count as an ERR line
    // before the new one.
    DebugLogError("written again");
    const auto lines = LogLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(MessageOf(lines[0]), "1 line(s) dropped: the log's lock was not free within 2000 ms.");
    EXPECT_EQ(LevelOf(lines[0]), "ERR");
    EXPECT_EQ(MessageOf(lines[1]), "written again");
}

}  // namespace
