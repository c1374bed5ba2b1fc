// Acquisition end to end through DS_Entry with the simulated scanner.
#include "platform/MessageBox.h"
#include "support/scanner/TlsCertificate.h"
#include "ui/toolkit/Dialog.h"
#include "ui/toolkit/UiThread.h"

#include "AcquireFixture.h"

#include <sched.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <thread>

namespace kv::acqtest {
namespace {

namespace fs = std::filesystem;

// One row of the parameter table: what to transfer, how, and what the source must report about it.
struct XferCase {
    const char* pszDocument;
    // "native" and "file" are compared by name; any other text takes the memory branch.
    const char* pszMech;
    int nPixelType;
    int nBits;
    // 2 for bilevel, 256 for grey and 0 for 24-bit pages, which have no table. It also sets where
    // the rows begin.
    int nColors;  // bitmap colour table entries
    // The recipe's dots per inch divided by 0.0254, without the fraction: 200 gives 7874, 150
    // gives 5905 (from 5905.5) and 300 gives 11811.
    int nPpm;     // pixels per metre of the bitmaps
    // The scanner requires TLS (with session reuse on data connections); its certificate is
    // pinned with the scanner.
    bool bTls = false;
};

// GoogleTest prints the parameter with this in its messages, for example jpeg.tif/file/tls. It
// finds the operator because it stands in the namespace of XferCase.
std::ostream& operator<<(std::ostream& os, const XferCase& c)
{
    return os << c.pszDocument << "/" << c.pszMech << (c.bTls ? "/tls" : "");
}

class AcquireXferTest : public AcquireTest, public ::testing::WithParamInterface<XferCase> {
protected:
    // Filled only for the TLS cases; a member, so that the certificate lasts for the whole test
    // body.
    std::optional<kv::test::CTlsCertificate> m_certificate;
};

// Every transfer mechanism on bilevel, grey, colour and JPEG pages gives the decoder's pixels.
TEST_P(AcquireXferTest, UnattendedTransferGivesTheDecodersPixels)
{
    const XferCase c = GetParam();
    if (c.bTls) {
        m_certificate.emplace();
        // Set before Open(), which writes it to the settings that the source loads. With the
        // fingerprint already pinned, the unattended login has no question to ask.
        m_scannerSecurity = {EScannerSecurity::Required, m_certificate->Fingerprint()};
        Open({"--tls=" + m_certificate->PemPath().string(), "--tls-required", "--tls-require-reuse"});
    } else {
        Open();
    }
    PutSample(c.pszDocument);
    ASSERT_EQ(Enable(false), TWRC_SUCCESS);
    // Comparing the whole list also shows that nothing else was sent, such as a request to close.
    EXPECT_EQ(Notifications(), std::vector<TW_UINT16>{MSG_XFERREADY});
    ASSERT_EQ(State(), DS_STATE_6);

    TW_IMAGEINFO twInfo{};
    ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &twInfo), TWRC_SUCCESS);
    const CPixels expected = DecodeWithTool(SampleDocument(c.pszDocument), 0);
    // The unary plus passes a promoted copy: EXPECT_EQ takes references, and a field of a packed
    // TWAIN structure may be misaligned for one.
    EXPECT_EQ(+twInfo.ImageWidth, expected.nWidth);
    EXPECT_EQ(+twInfo.ImageLength, expected.nHeight);
    EXPECT_EQ(+twInfo.PixelType, c.nPixelType);
    EXPECT_EQ(+twInfo.BitsPerPixel, c.nBits);
    EXPECT_EQ(+twInfo.SamplesPerPixel, c.nBits == 24 ? 3 : 1);
    EXPECT_EQ(+twInfo.Compression, TWCP_NONE);

    CPixels got;
    const std::string strMech = c.pszMech;
    if (strMech == "native") {
        TW_HANDLE hDib = nullptr;
        ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &hDib), TWRC_XFERDONE);
        ASSERT_NE(hDib, nullptr);
        // The decoder's rows end on a byte, the bitmap's on a multiple of 4. A grey row of 250
        // pixels takes 252 bytes, so the 100 rows with header and table make 40 + 1024 + 25200 =
        // 26264 bytes.
        const size_t nStride = ((size_t(expected.nWidth) * size_t(c.nBits) + 31) / 32) * 4;
        got =
            PixelsFromDib(static_cast<uint8_t*>(hDib), 40 + 4 * size_t(c.nColors) + nStride * size_t(expected.nHeight),
                          c.nBits, c.nColors, c.nPpm);
        std::free(hDib);  // the application's, in the Linux memory model
    } else if (strMech == "file") {
        TW_SETUPFILEXFER twFile{};
        // Beside the save folder and not in it, because that folder must be empty at the end of
        // the test.
        const std::string strPath = (m_save.parent_path() / "page.bmp").string();
        std::strcpy(twFile.FileName, strPath.c_str());
        twFile.Format = TWFF_BMP;
        ASSERT_EQ(Call(DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &twFile), TWRC_SUCCESS);
        // No data is passed: the file was named by the MSG_SET before.
        ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr), TWRC_XFERDONE);
        std::ifstream in(strPath, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // 14 bytes of file header and 40 of bitmap header. An ASSERT, because the bytes are
        // indexed below.
        ASSERT_GE(bytes.size(), 54u);
        EXPECT_EQ(bytes[0], 'B');
        EXPECT_EQ(bytes[1], 'M');
        // Little-endian total size at offset 2; the start of the rows is at offset 10. The top
        // byte is made unsigned before the shift, so that a value from 128 up does not reach the
        // sign bit of an int.
        const uint32_t nSize = bytes[2] | bytes[3] << 8 | bytes[4] << 16 | uint32_t(bytes[5]) << 24;
        const uint32_t nOffset = bytes[10] | bytes[11] << 8 | bytes[12] << 16 | uint32_t(bytes[13]) << 24;
        EXPECT_EQ(nSize, bytes.size());
        // For example 62 with the 2 entries of a bilevel page and 1078 with the 256 of a grey one.
        EXPECT_EQ(nOffset, 54u + 4 * unsigned(c.nColors));
        // Behind the file header the file is laid out like a native transfer, so the same checks
        // apply.
        got = PixelsFromDib(bytes.data() + 14, bytes.size() - 14, c.nBits, c.nColors, c.nPpm);
    } else {
        TW_SETUPMEMXFER twSetup{};
        ASSERT_EQ(Call(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &twSetup), TWRC_SUCCESS);
        const TW_UINT32 nRow = static_cast<TW_UINT32>(expected.RowBytes());
        EXPECT_EQ(+twSetup.MinBufSize, nRow);
        // The largest whole number of rows within 65535 bytes: for rows of 216 bytes that is 303
        // rows, or 65448 bytes.
        EXPECT_EQ(+twSetup.Preferred, nRow * (65535 / nRow));
        // Memory blocks carry rows without a bitmap header, so the size is taken from the decoder
        // and only the rows are really compared below.
        got.nWidth = expected.nWidth;
        got.nHeight = expected.nHeight;
        got.nBits = c.nBits;
        std::vector<uint8_t> block(twSetup.Preferred);
        TW_UINT16 wRc = TWRC_SUCCESS;
        // TWRC_SUCCESS means that more rows follow and TWRC_XFERDONE comes with the last block.
        // The ASSERT in the loop leaves the test on any other code.
        while (wRc == TWRC_SUCCESS) {
            TW_IMAGEMEMXFER twMem{};
            // The buffer belongs to the test and is passed as a plain pointer, not as a handle.
            twMem.Memory.Flags = TWMF_APPOWNS | TWMF_POINTER;
            twMem.Memory.Length = static_cast<TW_UINT32>(block.size());
            twMem.Memory.TheMem = block.data();
            wRc = Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &twMem);
            ASSERT_TRUE(wRc == TWRC_SUCCESS || wRc == TWRC_XFERDONE) << wRc;
            // The rows before this block must be just those already collected, so a gap or an
            // overlap between blocks fails here.
            EXPECT_EQ(+twMem.YOffset * nRow, got.rows.size());
            EXPECT_EQ(+twMem.BytesPerRow, nRow);
            EXPECT_EQ(+twMem.BytesWritten, twMem.Rows * nRow);
            got.rows.insert(got.rows.end(), block.begin(), block.begin() + twMem.BytesWritten);
            // Holds after the last block too: the transfer is over only when MSG_ENDXFER has been
            // sent.
            EXPECT_EQ(State(), DS_STATE_7);
        }
    }
    EXPECT_EQ(got.nWidth, expected.nWidth);
    EXPECT_EQ(got.nHeight, expected.nHeight);
    EXPECT_TRUE(got.rows == expected.rows) << "pixels differ from kv-decode";

    TW_PENDINGXFERS twPending{};
    // Ending the only page of the only document finishes the import: no transfer is pending, the
    // state falls back to 5, and both the mailbox document and its staged copy are removed.
    ASSERT_EQ(Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &twPending), TWRC_SUCCESS);
    EXPECT_EQ(+twPending.Count, 0);
    EXPECT_EQ(State(), DS_STATE_5);
    EXPECT_TRUE(MailboxFiles().empty()) << "transferred documents leave the mailbox";
    EXPECT_TRUE(SaveFolderFiles().empty()) << "the staged copy is gone";
    ASSERT_EQ(Call(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &twPending), TWRC_SUCCESS);
    EXPECT_EQ(State(), DS_STATE_4);
}

// Each document runs through all three mechanisms, and the JPEG one runs through them again over
// TLS. A new row must fit the recipe of its document in SampleDocument().
INSTANTIATE_TEST_SUITE_P(
    Pages, AcquireXferTest,
    ::testing::Values(
        XferCase{"fax.tif", "native", TWPT_BW, 1, 2, 7874}, XferCase{"fax.tif", "memory", TWPT_BW, 1, 2, 7874},
        XferCase{"fax.tif", "file", TWPT_BW, 1, 2, 7874}, XferCase{"grey.tif", "native", TWPT_GRAY, 8, 256, 5905},
        XferCase{"grey.tif", "memory", TWPT_GRAY, 8, 256, 5905}, XferCase{"grey.tif", "file", TWPT_GRAY, 8, 256, 5905},
        XferCase{"colour.tif", "native", TWPT_RGB, 24, 0, 11811},
        XferCase{"colour.tif", "memory", TWPT_RGB, 24, 0, 11811},
        XferCase{"colour.tif", "file", TWPT_RGB, 24, 0, 11811}, XferCase{"jpeg.tif", "native", TWPT_RGB, 24, 0, 5905},
        XferCase{"jpeg.tif", "memory", TWPT_RGB, 24, 0, 5905}, XferCase{"jpeg.tif", "file", TWPT_RGB, 24, 0, 5905},
        XferCase{"g4.tif", "native", TWPT_BW, 1, 2, 7874}, XferCase{"g4.tif", "memory", TWPT_BW, 1, 2, 7874},
        XferCase{"g4.tif", "file", TWPT_BW, 1, 2, 7874}, XferCase{"lzw.tif", "native", TWPT_RGB, 24, 0, 11811},
        XferCase{"lzw.tif", "memory", TWPT_RGB, 24, 0, 11811}, XferCase{"lzw.tif", "file", TWPT_RGB, 24, 0, 11811},
        XferCase{"jpeg.tif", "native", TWPT_RGB, 24, 0, 5905, true},
        XferCase{"jpeg.tif", "memory", TWPT_RGB, 24, 0, 5905, true},
        XferCase{"jpeg.tif", "file", TWPT_RGB, 24, 0, 5905, true}),
    [](const ::testing::TestParamInfo<XferCase>& param) {
    // Test names may hold only letters, digits and underscores and must differ from each other:
    // fax.tif with native becomes fax_tif_native, and _tls sets the encrypted cases apart.
    std::string strName =
        std::string(param.param.pszDocument) + "_" + param.param.pszMech + (param.param.bTls ? "_tls" : "");
    for (char& ch : strName)
        if (ch == '.')
            ch = '_';
    return strName;
    });

// A scanner whose Security is Required but whose server offers no TLS: the login is refused
// before the user name or the password is sent, and the documents stay.
TEST_F(AcquireTest, RequiredTlsAgainstAPlainServerSendsNoLogin)
{
    const fs::path commands = fs::path(m_env.Root()) / "commands.log";
    // Required with no pin: the server is started without a certificate, so there is no
    // fingerprint to give.
    m_scannerSecurity = {EScannerSecurity::Required, ""};
    Open({"--command-log=" + commands.string()});
    PutSample("fax.tif");
    // Enabling succeeds although the connection is refused; the refusal reaches the application as
    // the request to close.
    ASSERT_EQ(Enable(false), TWRC_SUCCESS);
    EXPECT_EQ(Notifications(), std::vector<TW_UINT16>{MSG_CLOSEDSREQ});
    std::ifstream in(commands);
    std::vector<std::string> astrCommands;
    for (std::string strLine; std::getline(in, strLine);)
        astrCommands.push_back(strLine);
    // Without this check an empty or missing log would pass the loop below without testing
    // anything.
    EXPECT_FALSE(astrCommands.empty());
    // Only these two may come before encryption is settled. A USER or PASS command in the log
    // would mean that the login went out in the clear.
    for (const std::string& strCommand : astrCommands)
        EXPECT_TRUE(strCommand == "AUTH" || strCommand == "FEAT") << strCommand;
    EXPECT_EQ(MailboxFiles(), std::vector<std::string>{"fax.tif"});
    TW_USERINTERFACE twUI{};
    EXPECT_EQ(Call(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &twUI), TWRC_SUCCESS);
}

// A self-signed certificate not yet trusted: unattended, nobody is asked and nothing is
// delivered; with the source's window the user is asked, and Yes pins it and opens the mailbox.
class AcquireTrustTest : public AcquireTest {
protected:
    void OpenTls()
    {
        // The empty pin makes the certificate unknown to the source, so trust has to be decided
        // when it connects.
        m_scannerSecurity = {EScannerSecurity::WhenOffered, ""};
        Open({"--tls=" + m_certificate.PemPath().string(), "--tls-required"});
        PutSample("fax.tif");
    }
    int Questions()
    {
        int nQuestions = 0;
        // The mask leaves only the button set of the box, so a Yes/No question counts whatever its
        // icon or default button; plain notices do not count.
        for (const CMessageBoxRecorder::Call& call : m_messageBoxes.Calls())
            if ((call.uType & MB_TYPEMASK) == MB_YESNO)
                ++nQuestions;
        return nQuestions;
    }
    // Reads the live session's settings. Index 0 is the scanner that Open() registered.
    std::string Pin() { return Session().GetSettings().Scanners()[0].m_strPin; }

    kv::test::CTlsCertificate m_certificate;
};

// Enabled without the window, the source must raise no question, keep the pin empty and leave the
// document where it is.
TEST_F(AcquireTrustTest, UnattendedNeverAsks)
{
    OpenTls();
    ASSERT_EQ(Enable(false), TWRC_SUCCESS);
    EXPECT_EQ(Notifications(), std::vector<TW_UINT16>{MSG_CLOSEDSREQ});
    EXPECT_EQ(Questions(), 0);
    EXPECT_EQ(Pin(), "");
    EXPECT_EQ(MailboxFiles(), std::vector<std::string>{"fax.tif"});
    TW_USERINTERFACE twUI{};
    EXPECT_EQ(Call(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &twUI), TWRC_SUCCESS);
}

TEST_F(AcquireTrustTest, WithTheWindowYesPinsTheScannerAndOpensTheMailbox)
{
    // Installed before the source is enabled, as the window is made then. The fixture's destructor
    // takes the factory out again.
    SetMainWindowFactory([](CDataSource& session, BOOL) {
        return std::unique_ptr<CMainWindow>(std::make_unique<CScriptedWindow>(session));
    });
    OpenTls();
    // Queued beforehand, because the question comes up inside the Enable() call.
    m_messageBoxes.QueueAnswer(IDYES);
    ASSERT_EQ(Enable(true), TWRC_SUCCESS);
    // State 5 and not 6: with the window the source waits for the user to choose files, while an
    // unattended enable goes straight to the first page.
    EXPECT_EQ(State(), DS_STATE_5);
    EXPECT_EQ(Questions(), 1);
    EXPECT_EQ(Pin(), m_certificate.Fingerprint());
    TW_USERINTERFACE twUI{};
    EXPECT_EQ(Call(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &twUI), TWRC_SUCCESS);
}

// A memory transfer in blocks of 30 rows of a 100-row page: YOffset 0, 30, 60, 90.
TEST_F(AcquireTest, MemoryBlocksCarryOffsetsAndEndWithXferDone)
{
    Open();
    PutSample("grey.tif");
    ASSERT_EQ(Enable(false), TWRC_SUCCESS);
    // A grey row of 250 pixels takes 250 bytes, so the buffer of 7500 bytes holds 30 rows.
    std::vector<uint8_t> block(250 * 30);
    std::vector<std::tuple<TW_UINT32, TW_UINT32, TW_UINT16>> blocks;
    // 100 rows in blocks of 30 need four calls; the last one brings the remaining 10 rows and
    // TWRC_XFERDONE.
    for (int i = 0; i < 4; ++i) {
        TW_IMAGEMEMXFER twMem{};
        twMem.Memory.Length = static_cast<TW_UINT32>(block.size());
        twMem.Memory.TheMem = block.data();
        const TW_UINT16 wRc = Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &twMem);
        blocks.emplace_back(+twMem.YOffset, +twMem.Rows, wRc);
    }
    const std::vector<std::tuple<TW_UINT32, TW_UINT32, TW_UINT16>> expected{
        {0, 30, TWRC_SUCCESS}, {30, 30, TWRC_SUCCESS}, {60, 30, TWRC_SUCCESS}, {90, 10, TWRC_XFERDONE}};
    EXPECT_EQ(blocks, expected);
    // A second native transfer of the same page is out of sequence.
    TW_HANDLE hDib = nullptr;
    // The finished memory transfer leaves state 7, and a native transfer is accepted in state 6
    // only.
    EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &hDib), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_SEQERROR);
}

// The CPUs a thread may run on: all it was given, or the first of them alone.
cpu_set_t CpusOf(bool bOneCpu)
{
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    // EXPECT and not ASSERT, because ASSERT contains a plain return and this function returns a
    // value. The 0 stands for the calling thread.
    EXPECT_EQ(::sched_getaffinity(0, sizeof cpus, &cpus), 0);
    if (bOneCpu) {
        int nFirst = 0;
        // Stops at the last possible index even if no bit is set. With CPUs 2 and 3 allowed,
        // nFirst ends at 2.
        while (nFirst < CPU_SETSIZE - 1 && !CPU_ISSET(nFirst, &cpus))
            ++nFirst;
        CPU_ZERO(&cpus);
        CPU_SET(nFirst, &cpus);
    }
    return cpus;
}

// The hand-off to the UI thread and back gives every block in turn, whether the application's
// thread and the UI thread may run on one CPU only (nobody spins) or on several (both spin
// for a moment before they sleep), and with the UI thread sharing the caller's one CPU.
TEST_F(AcquireTest, MemoryBlocksFromThreadsOnOneCpuOrManyComeInTurn)
{
    Open();
    PutSample("grey.tif");
    ASSERT_EQ(Enable(false), TWRC_SUCCESS);
    // Both masks are read before any thread is bound, so allCpus is the full set that the threads
    // started with.
    const cpu_set_t oneCpu = CpusOf(true);
    const cpu_set_t allCpus = CpusOf(false);
    struct Case {
        bool bApplicationOnOneCpu;
        bool bUiOnOneCpu;
    };
    // The four combinations of the two flags. Each case fetches one block, so their number must
    // match the four blocks of the page.
    const Case cases[] = {{true, true}, {false, false}, {true, false}, {false, true}};
    std::vector<uint8_t> block(250 * 30);
    std::vector<std::tuple<TW_UINT32, TW_UINT32, TW_UINT16>> blocks;
    for (const Case& c : cases) {
        // The affinity call acts on the thread that makes it, so it has to run on the UI thread
        // itself.
        OnUi([&] { ASSERT_EQ(::sched_setaffinity(0, sizeof oneCpu, c.bUiOnOneCpu ? &oneCpu : &allCpus), 0); });
        // A fresh thread for each case leaves the affinity of the test's own thread alone.
        std::thread application([&] {
            ASSERT_EQ(::sched_setaffinity(0, sizeof oneCpu, c.bApplicationOnOneCpu ? &oneCpu : &allCpus), 0);
            TW_IMAGEMEMXFER twMem{};
            twMem.Memory.Length = static_cast<TW_UINT32>(block.size());
            twMem.Memory.TheMem = block.data();
            const TW_UINT16 wRc = Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &twMem);
            blocks.emplace_back(+twMem.YOffset, +twMem.Rows, wRc);
            // A status read at once after the block, as an application checks a failure.
            TW_STATUS twStatus{};
            EXPECT_EQ(Call(DG_CONTROL, DAT_STATUS, MSG_GET, &twStatus), TWRC_SUCCESS);
        });
        // Joined before the next case, so the blocks are requested strictly in turn and the vector
        // is never used by two threads at once.
        application.join();
    }
    // The last case leaves the UI thread bound to one CPU; this gives it the full set back.
    OnUi([&] { ASSERT_EQ(::sched_setaffinity(0, sizeof allCpus, &allCpus), 0); });
    const std::vector<std::tuple<TW_UINT32, TW_UINT32, TW_UINT16>> expected{
        {0, 30, TWRC_SUCCESS}, {30, 30, TWRC_SUCCESS}, {60, 30, TWRC_SUCCESS}, {90, 10, TWRC_XFERDONE}};
    EXPECT_EQ(blocks, expected);
    // No MSG_ENDXFER was sent, so the session stays in state 7 after the last block.
    EXPECT_EQ(State(), DS_STATE_7);
}

// A two-page file then a one-page file: Count -1, -1, 0 and the log lines in order.
TEST_F(AcquireTest, TwoPageFileThenOnePageFile)
{
    Open();
    PutSample("two.tif");
    PutSample("one.tif");
    ASSERT_EQ(Enable(false), TWRC_SUCCESS);
    std::vector<int> counts;
    std::vector<std::string> files;
    for (int i = 0; i < 3; ++i) {
        // Read before the transfer is ended, because MSG_ENDXFER may already move on to the next
        // file.
        files.push_back(Session().GetMailboxClient().GetCurrentFileName());
        TW_HANDLE hDib = nullptr;
        ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &hDib), TWRC_XFERDONE);
        std::free(hDib);
        TW_PENDINGXFERS twPending{};
        ASSERT_EQ(Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &twPending), TWRC_SUCCESS);
        // Count is an unsigned 16-bit field; 65535 read as signed is -1, which means that more
        // pages follow but their number is not known.
        counts.push_back(static_cast<TW_INT16>(twPending.Count));
        // While something is pending the next page is ready at once, in state 6; only the last
        // MSG_ENDXFER goes back to state 5.
        EXPECT_EQ(State(), twPending.Count == 0 ? DS_STATE_5 : DS_STATE_6);
    }
    EXPECT_EQ(counts, (std::vector<int>{-1, -1, 0}));
    EXPECT_EQ(files[0], files[1]);
    EXPECT_NE(files[1], files[2]);
    std::vector<std::string> steps;
    // Keeps only the known steps, in log order, so other lines of the same function do not disturb
    // the comparison.
    for (const std::string& strLine : LogLinesWith("CDataSource::OnPendingXfer()")) {
        for (const char* pszStep : {"Next IFD Exist.", "no more IFD.", "Next File Exist.", "no more File.",
                                    "end, data.Count=-1.", "end, data.Count=0."})
            if (strLine.find(pszStep) != std::string::npos)
                steps.push_back(pszStep);
    }
    // The three MSG_ENDXFER calls give 2, 3 and 3 steps: a second page in the file, then the next
    // file, then the end. The first step also shows that two.tif comes first, although its name
    // sorts after one.tif.
    EXPECT_EQ(steps,
              (std::vector<std::string>{"Next IFD Exist.", "end, data.Count=-1.", "no more IFD.", "Next File Exist.",
                                        "end, data.Count=-1.", "no more IFD.", "no more File.", "end, data.Count=0."}));
    EXPECT_TRUE(MailboxFiles().empty());
}

// With Config/Delete stored as 0, the end of the import removes only the staged copy.
TEST_F(AcquireTest, DeleteOffLeavesTheDocuments)
{
    Open({}, false);
    PutSample("one.tif");
    ASSERT_EQ(Enable(false), TWRC_SUCCESS);
    TW_HANDLE hDib = nullptr;
    ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &hDib), TWRC_XFERDONE);
    std::free(hDib);
    TW_PENDINGXFERS twPending{};
    ASSERT_EQ(Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &twPending), TWRC_SUCCESS);
    EXPECT_EQ(MailboxFiles(), std::vector<std::string>{"one.tif"});
    EXPECT_TRUE(SaveFolderFiles().empty());
}

// A refused DELE names the file in message 1501 at the end of the import.
TEST_F(AcquireTest, RefusedDeleteIsNamedInTheMessage)
{
    Open({"--refuse-dele"});
    PutSample("one.tif");
    // Created after Open(), so that it can only hold boxes that come from the import itself.
    CMessageBoxRecorder recorder;
    ASSERT_EQ(Enable(false), TWRC_SUCCESS);
    TW_HANDLE hDib = nullptr;
    ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &hDib), TWRC_XFERDONE);
    std::free(hDib);
    TW_PENDINGXFERS twPending{};
    ASSERT_EQ(Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &twPending), TWRC_SUCCESS);
    // The refused deletion does not fail the call or keep the import open; the page was delivered
    // all the same.
    EXPECT_EQ(+twPending.Count, 0);
    // Unattended, the message is an ERR line of the log instead of a box that would wait.
    EXPECT_TRUE(recorder.Calls().empty());
    const auto lines = LogLinesWith("The file could not be deleted.");
    // Exactly one line, and an ASSERT because lines[0] is read next.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("ERR"), std::string::npos);
    EXPECT_NE(lines[0].find("one.tif"), std::string::npos);
    EXPECT_EQ(MailboxFiles(), std::vector<std::string>{"one.tif"});
}

// Without a window nobody could wait for a document to arrive, so the source asks to be closed at
// once. It stays enabled in state 5 until the application sends MSG_DISABLEDS.
TEST_F(AcquireTest, UnattendedWithAnEmptyMailboxAsksToBeClosed)
{
    Open();
    ASSERT_EQ(Enable(false), TWRC_SUCCESS);
    EXPECT_EQ(Notifications(), std::vector<TW_UINT16>{MSG_CLOSEDSREQ});
    EXPECT_EQ(State(), DS_STATE_5);
    TW_USERINTERFACE twUI{};
    EXPECT_EQ(Call(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &twUI), TWRC_SUCCESS);
}

// Waits for the login dialog (template 5001) and closes it as its Cancel button would.
void CancelLoginDialog()
{
    // The steady clock keeps the limit of 20 seconds even if the system time is changed meanwhile.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        // The list of dialogs is walked on the UI thread, which owns them, so none can open or
        // close during the walk.
        const bool bCancelled = kv::ui::RunOnUiThread([] {
            for (CDialog* pDlg : CDialog::LiveDialogs()) {
                if (pDlg->GetTemplateId() == 5001 && pDlg->IsWindowVisible()) {
                    pDlg->SendControlCommand(IDCANCEL, BN_CLICKED);
                    // Leaves the loop right after the command, because closing the dialog may
                    // change the list being walked.
                    return true;
                }
            }
            return false;
        });
        if (bCancelled)
            return;
        // The pause is on the test's thread and leaves the UI thread free to open the dialog.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "the login dialog did not open";
}

TEST_F(AcquireTest, WithoutASavedLoginCancellingTheLoginAsksToBeClosed)
{
    Open();
    // Changed in the running session, because Open() always saves a login with the password kept.
    Session().GetSettings().m_bSavePasswd = FALSE;
    // The login dialog opens (this test answers the off-screen windows); the user cancels it.
    kv::ui::SetOffscreenWindowsAnswered(true);
    // Enable() does not return while the login dialog is open, so it runs on another thread and
    // this one presses Cancel.
    auto enabled = std::async(std::launch::async, [this] { return Enable(true); });
    CancelLoginDialog();
    // Waits for Enable() to return before the answering of windows is switched off and the results
    // are checked.
    ASSERT_EQ(enabled.get(), TWRC_SUCCESS);
    kv::ui::SetOffscreenWindowsAnswered(false);
    EXPECT_EQ(Notifications(), std::vector<TW_UINT16>{MSG_CLOSEDSREQ});
    EXPECT_EQ(State(), DS_STATE_6);
    ASSERT_EQ(LogLinesWith("CDataSource::EnableDS() NotifyCloseDSReq().").size(), 1u);
}

// A download that breaks leaves no staged file, and the source asks to be closed.
TEST_F(AcquireTest, BrokenDownloadLeavesNoStagedFile)
{
    // The uncompressed 400 by 300 colour page has 360000 bytes of pixels, so a break after 65536
    // bytes falls inside the download.
    Open({"--drop-retr-after=65536"});
    PutSample("big.tif");
    CMessageBoxRecorder recorder;
    ASSERT_EQ(Enable(false), TWRC_SUCCESS);
    EXPECT_EQ(Notifications(), std::vector<TW_UINT16>{MSG_CLOSEDSREQ});
    EXPECT_EQ(State(), DS_STATE_5);
    EXPECT_TRUE(SaveFolderFiles().empty());
    // The document was never delivered, so it must still be in the mailbox.
    EXPECT_EQ(MailboxFiles(), std::vector<std::string>{"big.tif"});
}

// The save folder already holds a file of the document's name: it is neither overwritten nor
// deleted.
TEST_F(AcquireTest, StagingNeverTouchesTheUsersOwnFile)
{
    Open();
    PutSample("one.tif");
    // Written after Open(), which creates the folder, and before Enable(), which stages the
    // download.
    std::ofstream(m_save / "one.tif") << "the user's own file, much longer than nothing at all";
    ASSERT_EQ(Enable(false), TWRC_SUCCESS);
    // The staged copy gets a number because its name is taken. It comes first in the sorted list,
    // as a blank sorts before a full stop.
    EXPECT_EQ(SaveFolderFiles(), (std::vector<std::string>{"one (1).tif", "one.tif"}));
    TW_HANDLE hDib = nullptr;
    ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &hDib), TWRC_XFERDONE);
    std::free(hDib);
    TW_PENDINGXFERS twPending{};
    ASSERT_EQ(Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &twPending), TWRC_SUCCESS);
    // The end of the import removes the numbered copy only.
    EXPECT_EQ(SaveFolderFiles(), std::vector<std::string>{"one.tif"});
    std::ifstream in(m_save / "one.tif");
    std::string strLine;
    // The name alone would not prove it: an overwritten file would still be called one.tif, so its
    // text is compared.
    std::getline(in, strLine);
    EXPECT_EQ(strLine, "the user's own file, much longer than nothing at all");
}

// Rows longer than 65535 bytes: one row is minimum, maximum and preferred block.
TEST_F(AcquireTest, RowsLongerThanTheLargestBlockProposeOneRow)
{
    Open();
    PutSample("wide.tif");
    ASSERT_EQ(Enable(false), TWRC_SUCCESS);
    TW_SETUPMEMXFER twSetup{};
    ASSERT_EQ(Call(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &twSetup), TWRC_SUCCESS);
    // 22000 pixels of 3 bytes. Dividing 65535 by 66000 would give 0 rows, so a single row has to
    // be proposed although it exceeds the usual limit.
    EXPECT_EQ(+twSetup.MinBufSize, 66000u);
    EXPECT_EQ(+twSetup.MaxBufSize, 66000u);
    EXPECT_EQ(+twSetup.Preferred, 66000u);
}

// Palette pages are delivered as 24-bit colour, described so by DAT_IMAGEINFO.
TEST_F(AcquireTest, PalettePagesAreDeliveredAsRgb)
{
    Open();
    PutSample("palette.tif");
    ASSERT_EQ(Enable(false), TWRC_SUCCESS);
    TW_IMAGEINFO twInfo{};
    ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &twInfo), TWRC_SUCCESS);
    EXPECT_EQ(+twInfo.PixelType, TWPT_RGB);
    EXPECT_EQ(+twInfo.BitsPerPixel, 24);
    const CPixels expected = DecodeWithTool(SampleDocument("palette.tif"), 0);
    ASSERT_EQ(expected.nBits, 24);
    // Room for the whole page, 60 x 20 x 3 = 3600 bytes, so one call brings all rows and returns
    // TWRC_XFERDONE.
    std::vector<uint8_t> block(expected.rows.size());
    TW_IMAGEMEMXFER twMem{};
    twMem.Memory.Length = static_cast<TW_UINT32>(block.size());
    twMem.Memory.TheMem = block.data();
    ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &twMem), TWRC_XFERDONE);
    EXPECT_EQ(+twMem.BytesPerRow, 180u);
    EXPECT_TRUE(block == expected.rows);
    // Compares the red of the first and the last pixel. In a gradient from red to blue they must
    // differ, which rules out a page of one colour on both sides.
    EXPECT_NE(block[0], block[block.size() - 3]) << "the page's colours come through";
}

// A file-transfer file that cannot be created fails with TWCC_OPERATIONERROR.
TEST_F(AcquireTest, FileTransferThatCannotCreateItsFileFails)
{
    Open();
    PutSample("one.tif");
    ASSERT_EQ(Enable(false), TWRC_SUCCESS);
    // The folder exists while the file name is set and is removed before the transfer, so the
    // failure comes from creating the file and not from the setup call.
    const fs::path folder = fs::path(m_env.Root()) / "gone";
    fs::create_directories(folder);
    TW_SETUPFILEXFER twFile{};
    std::strcpy(twFile.FileName, (folder / "page.bmp").c_str());
    ASSERT_EQ(Call(DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &twFile), TWRC_SUCCESS);
    fs::remove_all(folder);
    EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_OPERATIONERROR);
    // A transfer that failed has not begun, so the page is still ready in state 6.
    EXPECT_EQ(State(), DS_STATE_6);
}

// --- The window's path, with a scripted window.
class AcquireWindowTest : public AcquireTest {
protected:
    // The source owns the window that the factory returns; the test keeps a plain pointer to read
    // its records. The pointer is null until the window is made, and valid only as long as the
    // source keeps it.
    void SetUp() override
    {
        SetMainWindowFactory([this](CDataSource& session, BOOL) {
            auto pWindow = std::make_unique<CScriptedWindow>(session);
            m_pWindow = pWindow.get();
            return std::unique_ptr<CMainWindow>(std::move(pWindow));
        });
    }
    // The user selects the names and presses Import.
    void Import(const std::vector<std::string>& names)
    {
        // Both calls run on the UI thread, as a button handler would. Scan() gets the scripted
        // window's answer to each progress report, which is how s_nCancelPhase takes effect.
        OnUi([&] {
            Session().SelectFiles(names);
            Session().Scan([this](int a, int b, int c, int d) { return m_pWindow->OnImportProgress(a, b, c, d); });
        });
    }
    CScriptedWindow* m_pWindow = nullptr;
};

// Enabled for settings only, an import just confirms the dialog: the state stays 5, no page
// becomes ready and the document stays in the mailbox.
TEST_F(AcquireWindowTest, UiOnlyImportSendsCloseDsOkAndTransfersNothing)
{
    Open();
    PutSample("one.tif");
    ASSERT_EQ(Enable(true, MSG_ENABLEDSUIONLY), TWRC_SUCCESS);
    EXPECT_EQ(State(), DS_STATE_5);
    EXPECT_EQ(m_pWindow->m_nShown, 1);
    Import({"one.tif"});
    EXPECT_EQ(Notifications(), std::vector<TW_UINT16>{MSG_CLOSEDSOK});
    EXPECT_EQ(State(), DS_STATE_5);
    // The import disables the controls, and as the window is about to be closed they are not
    // enabled again.
    EXPECT_EQ(m_pWindow->m_enables, std::vector<BOOL>{FALSE});
    TW_IMAGEINFO twInfo{};
    // Image information exists only for a page that is ready, in state 6.
    EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &twInfo), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_SEQERROR);
    EXPECT_EQ(MailboxFiles(), std::vector<std::string>{"one.tif"});
}

TEST_F(AcquireWindowTest, ImportAnnouncesAPageAndTheButtonsComeBackAtTheEnd)
{
    Open();
    PutSample("one.tif");
    ASSERT_EQ(Enable(true), TWRC_SUCCESS);
    // The list was filled when the source was enabled, before anything was selected.
    EXPECT_EQ(m_pWindow->m_names, std::vector<std::string>{"one.tif"});
    Import({"one.tif"});
    EXPECT_EQ(Notifications(), std::vector<TW_UINT16>{MSG_XFERREADY});
    EXPECT_EQ(State(), DS_STATE_6);
    TW_HANDLE hDib = nullptr;
    ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &hDib), TWRC_XFERDONE);
    std::free(hDib);
    TW_PENDINGXFERS twPending{};
    ASSERT_EQ(Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &twPending), TWRC_SUCCESS);
    EXPECT_EQ(+twPending.Count, 0);
    EXPECT_EQ(State(), DS_STATE_5);
    // Disabled when the import starts and enabled after its last page, once each.
    EXPECT_EQ(m_pWindow->m_enables, (std::vector<BOOL>{FALSE, TRUE}));
    EXPECT_TRUE(m_pWindow->m_names.empty()) << "the list is refilled after the last file";
}

TEST_F(AcquireWindowTest, CancelDuringTheDownloadOfTheFirstFileAsksToBeClosed)
{
    // Slowed down so that the download is still running when its progress is reported.
    Open({"--slow-data=200000"});
    PutSample("big.tif");
    ASSERT_EQ(Enable(true), TWRC_SUCCESS);
    // Phase 0 is reported while the file is downloaded. Set before Import(), as the download runs
    // inside it.
    CScriptedWindow::s_nCancelPhase = 0;
    Import({"big.tif"});
    // No MSG_XFERREADY comes before the request to close, so the application never sees a page of
    // the cancelled file.
    EXPECT_EQ(Notifications(), std::vector<TW_UINT16>{MSG_CLOSEDSREQ});
    EXPECT_EQ(State(), DS_STATE_5);
    EXPECT_TRUE(SaveFolderFiles().empty());
    EXPECT_EQ(m_pWindow->m_enables, (std::vector<BOOL>{FALSE, TRUE}));
}

TEST_F(AcquireWindowTest, CancelDuringATransferEndsTheImport)
{
    Open();
    PutSample("big.tif");
    ASSERT_EQ(Enable(true), TWRC_SUCCESS);
    Import({"big.tif"});
    ASSERT_EQ(State(), DS_STATE_6);
    // Set only after the import has made the page ready, so the download is not touched and the
    // cancel meets the first report of phase 1, in the transfer.
    CScriptedWindow::s_nCancelPhase = 1;
    // Holds the whole page, 360000 bytes, so the cancel has to fall into this one call.
    std::vector<uint8_t> block(400 * 3 * 300);
    TW_IMAGEMEMXFER twMem{};
    twMem.Memory.Length = static_cast<TW_UINT32>(block.size());
    twMem.Memory.TheMem = block.data();
    EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &twMem), TWRC_CANCEL);
    // The staged copy is gone at once, but the application must still send MSG_ENDXFER, which then
    // reports Count 0 and returns to state 5.
    EXPECT_EQ(State(), DS_STATE_7);
    EXPECT_TRUE(SaveFolderFiles().empty());
    TW_PENDINGXFERS twPending{};
    ASSERT_EQ(Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &twPending), TWRC_SUCCESS);
    EXPECT_EQ(+twPending.Count, 0);
    EXPECT_EQ(State(), DS_STATE_5);
    // A cancelled document counts as not transferred and is not deleted.
    EXPECT_EQ(MailboxFiles(), std::vector<std::string>{"big.tif"});
}

TEST_F(AcquireWindowTest, ANameThatIsNotAPlainFileNameIsNeverUsed)
{
    Open();
    ASSERT_EQ(Enable(true), TWRC_SUCCESS);
    CMessageBoxRecorder recorder;
    // Joined to the save folder, this name would lead to its parent folder; the last check looks
    // for a file there.
    Import({"../outside.tif"});
    ASSERT_EQ(recorder.Calls().size(), 1u);
    EXPECT_EQ(recorder.Calls()[0].strText, "Unable to get files.");
    EXPECT_EQ(State(), DS_STATE_5);
    EXPECT_FALSE(fs::exists(m_save.parent_path() / "outside.tif"));
}

// The state table: each triplet in each state.
struct StateCase {
    const char* pszName;
    TW_UINT32 DG;
    TW_UINT16 DAT;
    TW_UINT16 MSG;
    // Indexed from state 4, so entry 2 belongs to state 6.
    bool abAccepted[4];  // states 4, 5, 6, 7
};

// Takes one session through states 4, 5, 6 and 7 and runs the whole table in each. Calls that
// change the state stand between the checks, so their order cannot be changed freely.
TEST_F(AcquireWindowTest, EveryTripletInEveryState)
{
    const StateCase cases[] = {
        {"PENDINGXFERS GET", DG_CONTROL, DAT_PENDINGXFERS, MSG_GET, {true, true, true, true}},
        {"IMAGELAYOUT GET", DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, {true, true, true, true}},
        {"SETUPMEMXFER GET", DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, {true, true, true, false}},
        {"SETUPFILEXFER GET", DG_CONTROL, DAT_SETUPFILEXFER, MSG_GET, {true, true, true, false}},
        {"IMAGEINFO GET", DG_IMAGE, DAT_IMAGEINFO, MSG_GET, {false, false, true, false}},
        {"IMAGEMEMXFER GET", DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, {false, false, true, true}},
        {"IMAGENATIVEXFER GET", DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, {false, false, true, false}},
    };
    Open();
    PutSample("two.tif");
    // Expects the session to be in nState already and leaves it there, so that each triplet starts
    // from the same state.
    auto check = [&](int nState) {
        // The state constants count in hundreds: DS_STATE_6 gives index 2 in abAccepted.
        const int i = nState / 100 - 4;
        for (const StateCase& c : cases) {
            // One zeroed buffer serves as the data of every triplet. For the memory transfer it
            // also holds the block: bytes 1024 to 3071, behind the structure, room for 17 rows of
            // 120 bytes.
            std::vector<uint8_t> data(4096);
            TW_IMAGEMEMXFER* pMem = reinterpret_cast<TW_IMAGEMEMXFER*>(data.data());
            if (c.DAT == DAT_IMAGEMEMXFER) {
                pMem->Memory.Length = 2048;
                pMem->Memory.TheMem = data.data() + 1024;
            }
            const TW_UINT16 wRc = Call(c.DG, c.DAT, c.MSG, data.data());
            // In state 6 the native transfer succeeds and leaves a bitmap in the buffer, which the
            // test has to free. The pointer is copied out byte by byte, as the buffer is only raw
            // bytes.
            if (c.DAT == DAT_IMAGENATIVEXFER && wRc == TWRC_XFERDONE) {
                void* hDib = nullptr;
                std::memcpy(&hDib, data.data(), sizeof hDib);
                std::free(hDib);
            }
            // Any code but TWRC_FAILURE counts as accepted, because the transfers answer
            // TWRC_XFERDONE or TWRC_SUCCESS depending on the rows left.
            EXPECT_EQ(wRc != TWRC_FAILURE, c.abAccepted[i]) << c.pszName << " in state " << nState;
            if (!c.abAccepted[i]) {
                EXPECT_EQ(Condition(), TWCC_SEQERROR) << c.pszName << " in state " << nState;
            }
            // A memory block moves state 6 to 7; go back for the remaining checks.
            if (State() != nState)
                Session().SetState(nState);
        }
        TW_PALETTE8 twPalette{};
        EXPECT_EQ(Call(DG_IMAGE, DAT_PALETTE8, MSG_GET, &twPalette), TWRC_FAILURE);
        // Refused in every state, but for different reasons: in state 7 the sequence error takes
        // precedence over the unknown triplet.
        EXPECT_EQ(Condition(), nState == DS_STATE_7 ? TWCC_SEQERROR : TWCC_BADPROTOCOL);
        // The upper half is filled to show that it is kept: outside state 7 the call returns a
        // failure, yet the value becomes 0xABCD0002.
        TW_UINT32 dwGroup = 0xABCD0000;
        EXPECT_EQ(Call(DG_CONTROL, DAT_XFERGROUP, MSG_GET, &dwGroup), TWRC_FAILURE);
        if (nState != DS_STATE_7) {
            EXPECT_EQ(dwGroup, 0xABCD0000u | DG_IMAGE);
        }
    };
    TW_USERINTERFACE twUI{};
    TW_PENDINGXFERS twPending{};
    check(DS_STATE_4);
    // Messages that the user interface and the pending transfers do not know.
    EXPECT_EQ(Call(DG_CONTROL, DAT_USERINTERFACE, MSG_GET, &twUI), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_BADPROTOCOL);
    EXPECT_EQ(Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_SET, &twPending), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_BADPROTOCOL);
    // These messages are known but come too early, so the condition is a sequence error and not a
    // bad protocol as above.
    EXPECT_EQ(Call(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &twUI), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_SEQERROR);
    EXPECT_EQ(Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &twPending), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_SEQERROR);
    ASSERT_EQ(Enable(true), TWRC_SUCCESS);
    check(DS_STATE_5);
    EXPECT_EQ(Enable(true), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_SEQERROR);
    EXPECT_EQ(Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &twPending), TWRC_FAILURE);
    // two.tif has a second page, so something is still pending when MSG_RESET is sent below.
    Import({"two.tif"});
    ASSERT_EQ(State(), DS_STATE_6);
    check(DS_STATE_6);
    TW_HANDLE hDib = nullptr;
    // The check put the state back to 6, so this transfer is accepted and moves the session to
    // state 7 for the last check.
    ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &hDib), TWRC_XFERDONE);
    std::free(hDib);
    check(DS_STATE_7);
    hDib = nullptr;
    EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &hDib), TWRC_FAILURE);
    EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr), TWRC_FAILURE);
    // MSG_RESET in state 7 ends the import: Count 0, state 5.
    ASSERT_EQ(Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &twPending), TWRC_SUCCESS);
    EXPECT_EQ(+twPending.Count, 0);
    EXPECT_EQ(State(), DS_STATE_5);
    // The reset drops the second page as well, and the staged copy goes with it.
    EXPECT_TRUE(SaveFolderFiles().empty());
    EXPECT_EQ(Call(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &twUI), TWRC_SUCCESS);
    EXPECT_EQ(State(), DS_STATE_4);
}

}  // namespace
}  // namespace kv::acqtest
