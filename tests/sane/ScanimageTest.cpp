// The backend driven by Debian's scanimage, as a user runs it, against the simulated scanner
// and a scripted hostile server.
#include "support/scanner/HostileFtpServer.h"
#include "support/scanner/SimulatedScanner.h"

#include "SaneTestBed.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

namespace fs = std::filesystem;
using kv::test::CFrontendResult;
using kv::test::CPnmImage;

constexpr const char* kPassword = "1001";

// gtest builds a new fixture for each test, so no test sees another's folders, settings or
// scanner. The usual order is StartScanner, then SaveSettings with the port it got, and scanimage
// once the documents are in the mailbox.
class ScanimageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!fs::exists(KV_SCANIMAGE_PATH))
            GTEST_SKIP() << "scanimage (Debian sane-utils) is not installed";
    }

    void StartScanner(std::vector<std::string> astrFaults = {})
    {
        // Call this before SaveSettings, as the settings need the port of the running scanner. A
        // second call replaces the scanner, the old one being destroyed in the assignment, before
        // the new one starts.
        kv::test::CScannerOptions options;
        options.m_mailboxes = {{"001", kPassword}, {"002", "2002"}};
        options.m_faults = std::move(astrFaults);
        m_pScanner = std::make_unique<kv::test::CSimulatedScanner>(options);
        m_pScanner->Start();
    }
    std::string Device() const { return "korvel:127.0.0.1:" + std::to_string(m_pScanner->Port()); }
    // Every document of the mixed mailbox into mailbox 001; answers the pages kv-decode gives.
    std::vector<CPnmImage> FillMixedMailbox() const
    {
        // The pages are gathered in the order of MixedDocumentCommands, which need not be the
        // order in which the scanner lists the documents; hence the comparison through SamePages.
        std::vector<CPnmImage> pages;
        for (const auto& [strName, strCommand] : kv::test::MixedDocumentCommands()) {
            const std::string strData = m_bed.MakeDocument(strCommand);
            m_pScanner->PutDocument("001", strName, strData);
            for (CPnmImage& page : m_bed.DecodedPages(strData))
                pages.push_back(std::move(page));
        }
        return pages;
    }
    std::vector<std::string> Mailbox() const { return kv::test::CSaneTestBed::FilesIn(m_pScanner->Mailbox("001")); }
    std::vector<CPnmImage> WrittenPages() const
    {
        // The files are read in name order, which matches page order up to page9.pnm; page10.pnm
        // would sort before page2.pnm.
        std::vector<CPnmImage> pages;
        for (const std::string& strName : kv::test::CSaneTestBed::FilesIn(m_bed.OutFolder()))
            pages.push_back(kv::test::ReadPnm(m_bed.OutFolder() / strName));
        return pages;
    }

    kv::test::CSaneTestBed m_bed;
    // Null until a test starts a scanner, and Device, Mailbox and FillMixedMailbox dereference it.
    // It is declared after m_bed and so destroyed first, while the folders and the environment
    // still exist.
    std::unique_ptr<kv::test::CSimulatedScanner> m_pScanner;
};

// Every page in the list a, each matched by one page of b.
bool SamePages(std::vector<CPnmImage> a, std::vector<CPnmImage> b)
{
    if (a.size() != b.size())
        return false;
    for (const CPnmImage& page : a) {
        const auto it = std::find(b.begin(), b.end(), page);
        if (it == b.end())
            return false;
        // A matched page is taken out of b, so that two equal pages in a need two in b; with equal
        // sizes, nothing is then left over.
        b.erase(it);
    }
    return true;
}

TEST_F(ScanimageTest, ListsTheRegisteredAndTheConfiguredScanners)
{
    // No scanner is started here, so the list has to come from the saved settings and korvel.conf
    // alone.
    m_bed.SaveSettings("", 21, 0, "", {{"Office", "10.0.0.5"}, {"Annex", "scanner-annex.example"}});
    m_bed.WriteKorvelConf("# a comment\n"
                          "scanner Lab bench 127.0.0.1:2121\n"
                          "scanner 10.0.0.5\n"        // no name: passed over
                          "scanner Dup 10.0.0.5\n"    // listed already
                          "printer X 10.0.0.9\n"      // not a scanner line
                          "scanner Bad host;rm:21\n"  // no address
                          "scanner Six [fd00::5]:2122\n");
    const CFrontendResult result = m_bed.Scanimage({"-f", "%d|%v|%m|%t%n"});
    EXPECT_EQ(result.nExit, 0) << result.strErr;
    EXPECT_EQ(result.strOut,
              "korvel:10.0.0.5|Verdane|Korvel 7020K|multi-function peripheral\n"
              "korvel:scanner-annex.example|Verdane|Korvel 7020K|multi-function peripheral\n"
              "korvel:127.0.0.1:2121|Verdane|Korvel 7020K|multi-function peripheral\n"
              "korvel:[fd00::5]:2122|Verdane|Korvel 7020K|multi-function peripheral\n");
}

TEST_F(ScanimageTest, ShowsTheOptionsWithTheSavedMailboxDocuments)
{
    StartScanner();
    m_pScanner->PutDocument("001", "first.tif", m_bed.MakeDocument(kv::test::MixedDocumentCommands()[0].second));
    // A folder named like a document: it must stay out of the --document choices below, though it
    // stays in the mailbox.
    m_pScanner->PutFolder("001", "folder.tif");
    m_bed.SaveSettings("127.0.0.1", m_pScanner->Port(), 1, kPassword);
    const CFrontendResult result = m_bed.Scanimage({"-d", "korvel:127.0.0.1", "-A"});
    EXPECT_EQ(result.nExit, 0) << result.strErr;
    for (const char* pszLine :
         {"    --source Mailbox [Mailbox] [read-only]\n", "    --mailbox 0..300 (in steps of 1) [1]\n",
          "    --document All documents|first.tif [All documents]\n", "    --delete-after-transfer[=(yes|no)] [yes]\n",
          "    --mode Lineart|Gray|Color [inactive]\n", "    --resolution <int> [inactive]\n"})
        EXPECT_NE(result.strOut.find(pszLine), std::string::npos) << pszLine << result.strOut;
    // Deleting after transfer is on by default, yet showing the options transfers nothing, so both
    // entries must still be there.
    EXPECT_EQ(Mailbox(), (std::vector<std::string>{"first.tif", "folder.tif"}));
}

// --document chooses one document of the list: its pages alone, and it alone leaves.
TEST_F(ScanimageTest, TheDocumentOptionAcquiresThatDocumentAlone)
{
    StartScanner();
    const auto commands = kv::test::MixedDocumentCommands();
    const std::string strChosen = m_bed.MakeDocument(commands[5].second);  // two pages
    m_pScanner->PutDocument("001", "chosen.tif", strChosen);
    m_pScanner->PutDocument("001", "other.tif", m_bed.MakeDocument(commands[1].second));
    m_bed.SaveSettings("127.0.0.1", m_pScanner->Port(), 1, kPassword);
    const CFrontendResult result =
        m_bed.Scanimage({"-d", "korvel:127.0.0.1", "--document", "chosen.tif", "--batch=page%d.pnm"});
    EXPECT_EQ(result.nExit, 0) << result.strErr;
    // Compared in order, unlike the batch test: page1.pnm and page2.pnm must be the first and the
    // second page of the document.
    EXPECT_EQ(WrittenPages(), m_bed.DecodedPages(strChosen));
    EXPECT_EQ(Mailbox(), std::vector<std::string>{"other.tif"});
    // The page files of the first run are still in the out folder, so here the exit status alone
    // tells that the unknown name was refused.
    const CFrontendResult unknown =
        m_bed.Scanimage({"-d", "korvel:127.0.0.1", "--document", "missing.tif", "--batch=page%d.pnm"});
    EXPECT_NE(unknown.nExit, 0);
}

TEST_F(ScanimageTest, AnIpv6ScannerIsReachedByItsBracketedAddress)
{
    kv::test::CScannerOptions options;
    // No mailboxes are set, so the scanner takes the defaults of CScannerOptions, whose mailbox
    // 001 has to accept kPassword.
    options.m_strHost = "::1";
    m_pScanner = std::make_unique<kv::test::CSimulatedScanner>(options);
    m_pScanner->Start();
    const std::string strDocument = m_bed.MakeDocument(kv::test::MixedDocumentCommands()[2].second);
    m_pScanner->PutDocument("001", "grey.tif", strDocument);
    m_bed.SaveSettings("", m_pScanner->Port(), 0, "");
    // Neither host nor mailbox was saved, so both come from the command line and the login is
    // typed: the user name on the first line, the password on the second.
    const CFrontendResult result = m_bed.Scanimage(
        {"-d", "korvel:[::1]:" + std::to_string(m_pScanner->Port()), "--mailbox", "1", "--batch=page%d.pnm"},
        std::string("user\n") + kPassword + "\n");
    EXPECT_EQ(result.nExit, 0) << result.strErr;
    // The prompt names the device and the mailbox. The brackets keep the colons of the address
    // apart from the port, and the closing full stop keeps /1 from also matching /10.
    EXPECT_NE(result.strErr.find("resource korvel:[::1]:" + std::to_string(m_pScanner->Port()) + "/1."),
              std::string::npos)
        << result.strErr;
    EXPECT_EQ(WrittenPages(), m_bed.DecodedPages(strDocument));
}

// The mixed mailbox through --batch: every page as kv-decode gives it, and the documents leave
// the mailbox (or stay, when asked).
TEST_F(ScanimageTest, BatchAcquiresEveryPageOfAMixedMailboxAsKvDecodeGivesIt)
{
    for (const bool bKeep : {false, true}) {
        SCOPED_TRACE(bKeep ? "kept" : "deleted");
        // The first pass empties the mailbox, so the second starts a new scanner and fills it
        // again; the settings are saved again for its port.
        StartScanner();
        m_bed.SaveSettings("", m_pScanner->Port(), 0, "");
        const std::vector<CPnmImage> expected = FillMixedMailbox();
        // Five documents have one page and one has two. If kv-decode failed on one of them, the
        // list would be short and the comparison below would lose its meaning.
        ASSERT_EQ(expected.size(), 7u);
        std::vector<std::string> astrArgs{"-d", Device(), "--mailbox", "1", "--format=pnm", "--batch=page%d.pnm"};
        if (bKeep)
            astrArgs.push_back("--delete-after-transfer=no");
        const CFrontendResult result = m_bed.Scanimage(astrArgs, std::string("user\n") + kPassword + "\n");
        EXPECT_EQ(result.nExit, 0) << result.strErr;
        EXPECT_NE(result.strErr.find("Batch terminated, 7 pages scanned"), std::string::npos) << result.strErr;
        EXPECT_TRUE(SamePages(WrittenPages(), expected));
        EXPECT_EQ(Mailbox().size(), bKeep ? 6u : 0u);
        EXPECT_TRUE(kv::test::CSaneTestBed::FilesIn(m_bed.SaveFolder()).empty());
        EXPECT_EQ(m_bed.LogText().find(kPassword), std::string::npos) << "the password reached the log";
        // Page files left from the first pass would stand in for pages that the second one failed
        // to write.
        for (const std::string& strName : kv::test::CSaneTestBed::FilesIn(m_bed.OutFolder()))
            fs::remove(m_bed.OutFolder() / strName);
    }
}

// What the user meets instead of pages: scanimage's own message, nothing written, the mailbox
// as it was.
TEST_F(ScanimageTest, FailuresEndWithScanimagesMessageAndNothingWritten)
{
    struct Case {
        const char* pszName;
        std::string strInput;  // what the user types at the prompt
        bool bDocuments;       // the mailbox holds a document
        const char* pszMessage;
    };
    const Case cases[] = {
        {"wrong password", "user\nwrong-password\n", true, "Access to resource has been denied"},
        {"no password given", "", true, "Access to resource has been denied"},
        {"empty mailbox", std::string("user\n") + kPassword + "\n", false, "Document feeder out of documents"},
    };
    StartScanner();
    m_bed.SaveSettings("", m_pScanner->Port(), 0, "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // One scanner serves all the cases, so what the previous one left in the mailbox is
        // cleared. The folder itself is made again because Mailbox lists it, and a missing folder
        // would throw.
        fs::remove_all(m_pScanner->Mailbox("001"));
        fs::create_directories(m_pScanner->Mailbox("001"));
        if (c.bDocuments)
            m_pScanner->PutDocument("001", "kept.tif", m_bed.MakeDocument(kv::test::MixedDocumentCommands()[1].second));
        const CFrontendResult result =
            m_bed.Scanimage({"-d", Device(), "--mailbox", "1", "--batch=page%d.pnm"}, c.strInput);
        EXPECT_NE(result.nExit, 0);
        EXPECT_NE(result.strErr.find(c.pszMessage), std::string::npos) << result.strErr;
        EXPECT_EQ(result.strErr.find("[Korvel 7020K]"), std::string::npos) << "a message box reached standard error";
        EXPECT_TRUE(kv::test::CSaneTestBed::FilesIn(m_bed.OutFolder()).empty());
        // Deleting after transfer is left at its default of yes, so a document still here shows
        // that a refused login deletes nothing.
        EXPECT_EQ(Mailbox().size(), c.bDocuments ? 1u : 0u);
        EXPECT_EQ(m_bed.LogText().find("wrong-password"), std::string::npos) << "the password reached the log";
    }
}

TEST_F(ScanimageTest, AnUnreachableScannerIsAnIoError)
{
    StartScanner();
    const unsigned short nPort = m_pScanner->Port();
    // Starting and stopping a scanner yields a port on which it no longer listens, so the attempt
    // fails at the connection, before any login.
    m_pScanner->Stop();
    m_bed.SaveSettings("", nPort, 0, "");
    const CFrontendResult result =
        m_bed.Scanimage({"-d", "korvel:127.0.0.1:" + std::to_string(nPort), "--mailbox", "1", "--batch=page%d.pnm"},
                        std::string("user\n") + kPassword + "\n");
    EXPECT_NE(result.nExit, 0);
    EXPECT_NE(result.strErr.find("Error during device I/O"), std::string::npos) << result.strErr;
}

// Device names that are no scanner address are refused before anything is reached.
TEST_F(ScanimageTest, HostileDeviceNamesAreRefused)
{
    // Each name breaks the address form in another way: a shell command, a leading dash that a
    // program could take for an option, an unclosed bracket, a port above 65535, an empty port, an
    // escape character, a host of 600 characters, and a path.
    const std::string astrNames[] = {"korvel:host;touch pwned",
                                     "korvel:-oProxyCommand=x",
                                     "korvel:[::1",
                                     "korvel:127.0.0.1:99999",
                                     "korvel:127.0.0.1:",
                                     "korvel:h\x1b[31m",
                                     "korvel:" + std::string(600, 'a'),
                                     "korvel:a/../b"};
    for (const std::string& strName : astrNames) {
        SCOPED_TRACE(strName);
        const CFrontendResult result = m_bed.Scanimage({"-d", strName, "-A"});
        EXPECT_NE(result.nExit, 0);
        // An I/O error here instead would suggest that the name had got as far as a connection
        // attempt.
        EXPECT_NE(result.strErr.find("Invalid argument"), std::string::npos) << result.strErr;
    }
    // scanimage runs in the out folder, so the touch in the first name, had a shell run it, would
    // leave its file there.
    EXPECT_FALSE(fs::exists(m_bed.OutFolder() / "pwned"));
}

// Document names of a hostile listing that could leave the save folder or act on a terminal
// are never offered or staged; the plain one beside them is acquired.
TEST_F(ScanimageTest, HostileDocumentNamesAreNotOffered)
{
    const std::string strDocument = m_bed.MakeDocument(kv::test::MixedDocumentCommands()[1].second);
    const std::string strSize = std::to_string(strDocument.size());
    std::string strListing;
    // The four entries state the same size and time and differ in name alone: one climbs out of
    // the folder, one carries bell and escape characters, and one has 304 characters, more than
    // the 255 bytes that Linux file systems usually allow.
    for (const std::string& strName : {std::string("../escape.tif"), std::string("bell\x07\x1b]0;x.tif"),
                                       std::string(300, 'n') + ".tif", std::string("plain.tif")})
        strListing += "type=file;size=" + strSize + ";modify=20240601073000; " + strName + "\r\n";
    kv::test::CHostileFtpServer server({{"--mlsd"}, strListing, strDocument});
    m_bed.SaveSettings("127.0.0.1", server.Port(), 1, "any");
    const CFrontendResult options = m_bed.Scanimage({"-d", "korvel:127.0.0.1", "-A"});
    EXPECT_NE(options.strOut.find("--document All documents|plain.tif [All documents]"), std::string::npos)
        << options.strOut;
    EXPECT_EQ(options.strOut.find('\x1b'), std::string::npos);
    const CFrontendResult result =
        m_bed.Scanimage({"-d", "korvel:127.0.0.1", "--delete-after-transfer=no", "--batch=page%d.pnm"});
    EXPECT_EQ(result.nExit, 0) << result.strErr;
    EXPECT_EQ(kv::test::CSaneTestBed::FilesIn(m_bed.OutFolder()), std::vector<std::string>{"page1.pnm"});
    EXPECT_TRUE(kv::test::CSaneTestBed::FilesIn(m_bed.SaveFolder()).empty());
    // The save folder lies directly under the root, so ../escape.tif joined to it would be written
    // here.
    EXPECT_FALSE(fs::exists(m_bed.Root() / "escape.tif"));
}

// A server that misbehaves ends in an I/O error within the client's limits (a time-out of one
// second here), with nothing written or staged; a listing that fails is no empty mailbox.
TEST_F(ScanimageTest, HostileServersEndInAnIoErrorWithinTheLimits)
{
    struct Case {
        const char* pszName;
        std::vector<std::string> astrArgs;
    };
    const Case cases[] = {
        {"listing cut part-way", {"--mlsd", "--list-end", "550 Listing failed part-way\\r\\n"}},
        {"data connections stall", {"--mlsd", "--stall-data"}},
        {"download trickles", {"--mlsd", "--trickle-ms", "100"}},
        {"download runs past its size", {"--mlsd", "--retr-endless"}},
        {"download cut off", {"--mlsd", "--retr-end", "<CUT>", "--cut-after", "100"}},
    };
    const std::string strDocument = m_bed.MakeDocument(kv::test::MixedDocumentCommands()[2].second);
    // The listing states the document's true size, so a download that ends early or runs on can be
    // told from a whole one.
    const std::string strListing =
        "type=file;size=" + std::to_string(strDocument.size()) + ";modify=20240601073000; doc.tif\r\n";
    // SetTimeout only stores the value and SaveSettings writes it, so it has to come before the
    // loop; otherwise the cases would run with the default of 20 seconds.
    m_bed.SetTimeout(1000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        kv::test::CHostileFtpServer server({c.astrArgs, strListing, strDocument});
        m_bed.SaveSettings("127.0.0.1", server.Port(), 1, "any");
        const auto tStart = std::chrono::steady_clock::now();
        const CFrontendResult result = m_bed.Scanimage({"-d", "korvel:127.0.0.1", "--batch=page%d.pnm"});
        EXPECT_LT(std::chrono::steady_clock::now() - tStart, std::chrono::seconds(60));
        EXPECT_NE(result.nExit, 0);
        EXPECT_NE(result.strErr.find("Error during device I/O"), std::string::npos) << result.strErr;
        EXPECT_EQ(result.strErr.find("[Korvel 7020K]"), std::string::npos) << "a message box reached standard error";
        EXPECT_TRUE(kv::test::CSaneTestBed::FilesIn(m_bed.OutFolder()).empty());
        EXPECT_TRUE(kv::test::CSaneTestBed::FilesIn(m_bed.SaveFolder()).empty());
    }
}

// SIGINT while the document downloads and while a page's rows are read: scanimage stops, the
// staged copy is gone and the mailbox keeps the document.
TEST_F(ScanimageTest, SigintInTheMiddleOfAPageLeavesNoStagedFileAndTheMailboxUnchanged)
{
    struct Case {
        const char* pszName;
        std::vector<std::string> astrFaults;
        std::string strCommand;
    };
    // Each case catches scanimage at a different stage. The first has 600 x 600 = 360,000 bytes of
    // uncompressed noise sent slowly, so that the signal falls in the download; the second has
    // 9,000,000 bytes of pixels, too many for the pipe to hold once the test stops reading.
    const Case cases[] = {
        {"download",
         {"--slow-data=40000"},
         "convert -size 600x600 xc:gray50 +noise Random -colorspace Gray -depth 8 -compress none \"$OUT\""},
        {"rows", {}, "convert -size 3000x3000 xc:gray50 -colorspace Gray -depth 8 -compress none \"$OUT\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        StartScanner(c.astrFaults);
        m_bed.SaveSettings("127.0.0.1", m_pScanner->Port(), 1, kPassword);
        m_pScanner->PutDocument("001", "big.tif", m_bed.MakeDocument(c.strCommand));
        // To standard output, which the test stops reading: scanimage waits in the page.
        kv::test::CFrontendProcess scanimage(KV_SCANIMAGE_PATH, {"-d", "korvel:127.0.0.1", "--format=pnm"},
                                             m_bed.Environment(), "");
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // The staged copy appearing in the save folder shows that the transfer has begun. The wait
        // gives up after 30 seconds, and the assertion below then ends the test.
        while (kv::test::CSaneTestBed::FilesIn(m_bed.SaveFolder()).empty() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_EQ(kv::test::CSaneTestBed::FilesIn(m_bed.SaveFolder()).size(), 1u) << "the document is staged";
        // Having read some of the output, the test knows that the page has begun, so the signal
        // lands among its rows; during the slow download there is no page output to wait for.
        if (c.astrFaults.empty())
            scanimage.ReadOutput(100000);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        scanimage.Signal(SIGINT);
        const CFrontendResult result = scanimage.Finish();
        EXPECT_NE(result.strErr.find("received signal 2"), std::string::npos) << result.strErr;
        EXPECT_NE(result.nExit, -1) << "scanimage ended by itself";
        if (c.astrFaults.empty()) {
            // 3000 x 3000 grey pixels of one byte each, plus the header, make more than 9,000,000
            // bytes, so a smaller output means that the page did not finish.
            EXPECT_LT(result.strOut.size(), 9000000u) << "the page was cut short";
            // The debug log (on in the test's folders) never mixes with the image.
            EXPECT_EQ(result.strOut.rfind("P5\n", 0), 0u) << result.strOut.substr(0, 200);
        }
        EXPECT_TRUE(kv::test::CSaneTestBed::FilesIn(m_bed.SaveFolder()).empty());
        EXPECT_EQ(Mailbox(), std::vector<std::string>{"big.tif"});
        m_pScanner.reset();
    }
}

}  // namespace
