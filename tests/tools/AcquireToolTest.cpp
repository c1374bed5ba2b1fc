// kv-acquire end to end: its summary names the documents that the source did not deliver, and
// its exit status says whether there were any.
#include "settings/Settings.h"
#include "support/scanner/HostileFtpServer.h"
#include "support/scanner/SimulatedScanner.h"
#include "support/scanner/TlsCertificate.h"
#include "tests/support/twainhost/TwainHost.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class AcquireToolTest : public ::testing::Test {
protected:
    // The simulated scanner, with fault options of its script.
    void StartScanner(std::vector<std::string> astrFaults = {})
    {
        kv::test::CScannerOptions options;
        options.m_faults = std::move(astrFaults);
        m_pScanner = std::make_unique<kv::test::CSimulatedScanner>(options);
        m_pScanner->Start();
    }

    // A colour page in JPEG strips of 16 rows; bDamaged overwrites the second strip's
    // start-of-image marker, so that strip does not decode.
    std::string JpegDocument(bool bDamaged) const
    {
        const fs::path raw = fs::path(m_env.Root()) / "raw.tif";
        const fs::path out = fs::path(m_env.Root()) / "strips.tif";
        const std::string strCommand = "convert -size 64x48 gradient:orange-navy -alpha off -type TrueColor -depth 8 "
                                       "-compress none " +
            raw.string() + " && tiffcp -c jpeg -r 16 " + raw.string() + " " + out.string() + " >/dev/null 2>&1";
        EXPECT_EQ(std::system(strCommand.c_str()), 0) << strCommand;
        std::string strData = ReadAll(out);
        if (bDamaged) {
            const std::string strStripStart("\xFF\xD8\xFF\xC0", 4);
            const size_t nSecond = strData.find(strStripStart, strData.find(strStripStart) + 1);
            EXPECT_NE(nSecond, std::string::npos);
            if (nSecond != std::string::npos)
                strData[nSecond] = strData[nSecond + 1] = '\0';
        }
        return strData;
    }

    // Runs kv-acquire on mailbox 001; answers its exit status, its output in m_lines and its
    // standard error in m_strErrors.
    int Run(const std::vector<std::string>& astrExtra = {})
    {
        std::vector<std::string> astrArgs{"--server",   "127.0.0.1",
                                          "--port",     std::to_string(m_pScanner->Port()),
                                          "--mailbox",  "1",
                                          "--password", "1001",
                                          "--dsm",      kv::twainhost::BuiltDsmPath(),
                                          "--ds",       kv::twainhost::BuiltSourcePath(),
                                          "-o",         (fs::path(m_env.Root()) / "out").string()};
        astrArgs.insert(astrArgs.end(), astrExtra.begin(), astrExtra.end());
        const fs::path errors = fs::path(m_env.Root()) / "stderr.txt";
        kv::twainhost::CChildProcess child(KV_ACQUIRE_PATH, astrArgs, errors.string());
        m_lines.clear();
        for (std::string strLine; child.ReadLine(strLine);)
            m_lines.push_back(strLine);
        const int nStatus = child.Wait();
        m_strErrors = ReadAll(errors);
        return nStatus;
    }
    void TearDown() override
    {
        if (HasFailure())
            std::fprintf(stderr, "kv-acquire's standard error:\n%s", m_strErrors.c_str());
    }
    // The scanner records kv-acquire left in the settings.
    static std::vector<CScannerRecord> SavedScanners()
    {
        CSettings settings(CAppProfile("Verdane", "Korvel 7020K"),
                           CSettingsStore("SOFTWARE\\Verdane\\Korvel 7020K\\", "KV7020K_Scan.ini"));
        settings.LoadSettings();
        return settings.Scanners();
    }
    // The lines after "skipped: n" (the names), or nothing when there is no such line.
    std::vector<std::string> Skipped(std::string& strCount) const
    {
        const auto at = std::find_if(m_lines.begin(), m_lines.end(),
                                     [](const std::string& s) { return s.rfind("skipped: ", 0) == 0; });
        if (at == m_lines.end())
            return {};
        strCount = at->substr(9);
        std::vector<std::string> names;
        for (auto it = at + 1; it != m_lines.end() && it->rfind("  ", 0) == 0; ++it)
            names.push_back(it->substr(2));
        return names;
    }
    std::vector<std::string> MailboxFiles() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_pScanner->Mailbox("001")))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    kv::twainhost::CTwainTestEnvironment m_env;
    std::unique_ptr<kv::test::CSimulatedScanner> m_pScanner;
    std::vector<std::string> m_lines;
    std::string m_strErrors;
};

TEST_F(AcquireToolTest, ADocumentNotDeliveredWholeIsNamedAndFailsTheRun)
{
    StartScanner();
    m_pScanner->PutDocument("001", "good.tif", JpegDocument(false));
    m_pScanner->PutDocument("001", "damaged.tif", JpegDocument(true));
    EXPECT_EQ(Run(), 1);
    std::string strCount;
    EXPECT_EQ(Skipped(strCount), std::vector<std::string>{"damaged.tif"});
    EXPECT_EQ(strCount, "1");
    EXPECT_EQ(MailboxFiles(), std::vector<std::string>{"damaged.tif"});
    EXPECT_NE(std::find(m_lines.begin(), m_lines.end(), "pages: 2"), m_lines.end()) << "both pages were offered";
}

// Documents that cannot be fetched (a download cut off after 64 KiB) or read (no TIFF) are
// passed over without waiting for anyone; the rest is delivered and the summary names them.
TEST_F(AcquireToolTest, DocumentsThatCannotBeFetchedOrReadAreNamedAndTheRestDelivered)
{
    StartScanner({"--drop-retr-after=65536"});
    m_pScanner->PutDocument("001", "big.tif", std::string(200000, 'I'));
    m_pScanner->PutDocument("001", "junk.tif", std::string(3000, 'x'));
    m_pScanner->PutDocument("001", "good.tif", JpegDocument(false));
    EXPECT_EQ(Run(), 1);
    std::string strCount;
    std::vector<std::string> astrSkipped = Skipped(strCount);
    std::sort(astrSkipped.begin(), astrSkipped.end());
    EXPECT_EQ(astrSkipped, (std::vector<std::string>{"big.tif", "junk.tif"}));
    EXPECT_EQ(strCount, "2");
    EXPECT_EQ(MailboxFiles(), (std::vector<std::string>{"big.tif", "junk.tif"}));
    EXPECT_NE(std::find(m_lines.begin(), m_lines.end(), "pages: 1"), m_lines.end());
}

TEST_F(AcquireToolTest, EveryDocumentDeliveredEndsWithNothingSkipped)
{
    StartScanner();
    m_pScanner->PutDocument("001", "good.tif", JpegDocument(false));
    EXPECT_EQ(Run(), 0);
    std::string strCount;
    EXPECT_TRUE(Skipped(strCount).empty());
    EXPECT_EQ(strCount, "0");
    EXPECT_TRUE(MailboxFiles().empty());
}

// A listing that fails part-way ("550" after "150") is no empty mailbox: the run fails.
TEST_F(AcquireToolTest, AFailedListingFailsTheRun)
{
    kv::test::CHostileFtpServer server({{"--mlsd", "--list-end", "550 Listing failed part-way\\r\\n"},
                                        "type=file;size=5;modify=20240601073000; a.tif\r\n",
                                        ""});
    kv::twainhost::CChildProcess child(KV_ACQUIRE_PATH,
                                       {"--server", "127.0.0.1", "--port", std::to_string(server.Port()), "--mailbox",
                                        "1", "--password", "1234", "--dsm", kv::twainhost::BuiltDsmPath(), "--ds",
                                        kv::twainhost::BuiltSourcePath(), "-o",
                                        (fs::path(m_env.Root()) / "out").string()});
    std::vector<std::string> lines;
    for (std::string strLine; child.ReadLine(strLine);)
        lines.push_back(strLine);
    EXPECT_EQ(child.Wait(), 1);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "the mailbox could not be listed"), lines.end());
}

// A first run without a server: no scanner is asked about its mailbox, so no "cannot be found".
TEST_F(AcquireToolTest, WithoutAServerNoMailboxIsListed)
{
    m_env.WriteDebugConfig(1);
    kv::twainhost::CChildProcess child(KV_ACQUIRE_PATH,
                                       {"--mailbox", "1", "--password", "1234", "--dsm", kv::twainhost::BuiltDsmPath(),
                                        "--ds", kv::twainhost::BuiltSourcePath(), "-o",
                                        (fs::path(m_env.Root()) / "out").string()});
    std::vector<std::string> lines;
    for (std::string strLine; child.ReadLine(strLine);)
        lines.push_back(strLine);
    child.Wait();
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "the mailbox could not be listed"), lines.end());
    for (const std::string& strLine : m_env.LogLines())
        EXPECT_EQ(strLine.find("The server name could not be found."), std::string::npos) << strLine;
}

// With --keep every document stays, so the mailbox cannot tell; the run says nothing of it.
TEST_F(AcquireToolTest, KeepLeavesEverythingAndChecksNothing)
{
    StartScanner();
    m_pScanner->PutDocument("001", "damaged.tif", JpegDocument(true));
    EXPECT_EQ(Run({"--keep"}), 0);
    std::string strCount;
    Skipped(strCount);
    EXPECT_TRUE(strCount.empty());
    EXPECT_EQ(MailboxFiles(), std::vector<std::string>{"damaged.tif"});
}

// --tls and --pin become the scanner's settings; the fingerprint seen is printed, and without a
// pin a self-signed certificate is refused, never asked about.
class AcquireToolTlsTest : public AcquireToolTest {
protected:
    // The server refuses a login and data without TLS: what is delivered came over TLS.
    void StartTlsScanner() { StartScanner({"--tls=" + m_certificate.PemPath().string(), "--tls-required"}); }
    bool PrintedFingerprint() const
    {
        return m_strErrors.find("certificate SHA-256 " + m_certificate.Fingerprint() + "\n") != std::string::npos;
    }

    kv::test::CTlsCertificate m_certificate;
};

TEST_F(AcquireToolTlsTest, TlsAndPinAreRecordedWithTheScanner)
{
    StartTlsScanner();
    m_pScanner->PutDocument("001", "good.tif", JpegDocument(false));
    // Any spelling of the fingerprint; it is kept in the one the client prints.
    std::string strPin = m_certificate.Fingerprint();
    strPin.erase(std::remove(strPin.begin(), strPin.end(), ':'), strPin.end());
    std::transform(strPin.begin(), strPin.end(), strPin.begin(), [](unsigned char c) { return std::tolower(c); });
    EXPECT_EQ(Run({"--tls", "required", "--pin", strPin}), 0);
    EXPECT_TRUE(PrintedFingerprint()) << m_strErrors;
    const std::vector<CScannerRecord> scanners = SavedScanners();
    ASSERT_EQ(scanners.size(), 1u);
    EXPECT_EQ(scanners[0].m_strServer, "127.0.0.1");
    EXPECT_EQ(scanners[0].m_strName, "127.0.0.1");
    EXPECT_EQ(scanners[0].m_eSecurity, EScannerSecurity::Required);
    EXPECT_EQ(scanners[0].m_strPin, m_certificate.Fingerprint());

    // A later run without the options keeps what was recorded.
    m_pScanner->PutDocument("001", "again.tif", JpegDocument(false));
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(PrintedFingerprint()) << m_strErrors;
    ASSERT_EQ(SavedScanners().size(), 1u);
    EXPECT_EQ(SavedScanners()[0].m_eSecurity, EScannerSecurity::Required);
    EXPECT_EQ(SavedScanners()[0].m_strPin, m_certificate.Fingerprint());

    // Off is recorded too (this server then refuses the login), and the pin stays.
    m_pScanner->PutDocument("001", "plain.tif", JpegDocument(false));
    EXPECT_EQ(Run({"--tls", "off"}), 1);
    EXPECT_FALSE(PrintedFingerprint()) << m_strErrors;
    EXPECT_EQ(MailboxFiles(), std::vector<std::string>{"plain.tif"});
    EXPECT_EQ(SavedScanners()[0].m_eSecurity, EScannerSecurity::Off);
    EXPECT_EQ(SavedScanners()[0].m_strPin, m_certificate.Fingerprint());
}

TEST_F(AcquireToolTlsTest, AnUnpinnedSelfSignedCertificateIsRefusedWithoutAsking)
{
    StartTlsScanner();
    m_pScanner->PutDocument("001", "good.tif", JpegDocument(false));
    EXPECT_EQ(Run({"--tls", "auto"}), 1);
    // The fingerprint is printed so that the user can pin it; the document stays.
    EXPECT_TRUE(PrintedFingerprint()) << m_strErrors;
    EXPECT_NE(std::find(m_lines.begin(), m_lines.end(), "the mailbox could not be listed"), m_lines.end());
    EXPECT_EQ(MailboxFiles(), std::vector<std::string>{"good.tif"});
    ASSERT_EQ(SavedScanners().size(), 1u);
    EXPECT_EQ(SavedScanners()[0].m_eSecurity, EScannerSecurity::WhenOffered);
    EXPECT_EQ(SavedScanners()[0].m_strPin, "");
}

TEST_F(AcquireToolTlsTest, BadTlsOptionsAreUsageErrors)
{
    StartTlsScanner();
    for (const std::vector<std::string>& astrOptions :
         {std::vector<std::string>{"--tls", "maybe"}, {"--pin", "AB:CD"}, {"--pin", std::string(64, 'g')}}) {
        EXPECT_EQ(Run(astrOptions), 2) << astrOptions[1];
        EXPECT_TRUE(SavedScanners().empty()) << astrOptions[1];
    }
}

}  // namespace
