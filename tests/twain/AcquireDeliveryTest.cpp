// A document leaves the mailbox only after every one of its pages reached the application, and
// one document that cannot be fetched or read does not end the batch: end to end through
// DS_Entry with the simulated scanner.
#include "settings/SettingsStore.h"

#include "AcquireFixture.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>

namespace kv::acqtest {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A colour JPEG page in strips of 16 rows whose second strip is damaged, made once per run:
// no JPEG stream any more (its start-of-image marker overwritten), or, bCutShort, its entropy
// data ended by an end marker a few bytes in.
const std::string& DamagedJpegDocument(bool bCutShort = false)
{
    static std::once_flag once;
    static std::string strPage;
    std::call_once(once, [] {
        const fs::path folder = fs::temp_directory_path() / ("kv-delivery-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        const std::string strRaw = (folder / "raw.tif").string();
        const std::string strStrips = (folder / "strips.tif").string();
        const std::string strCommand =
            "convert -size 200x120 gradient:orange-navy -alpha off -type TrueColor -depth 8 -compress none " + strRaw +
            " && tiffcp -c jpeg -r 16 " + strRaw + " " + strStrips;
        ASSERT_EQ(std::system((strCommand + " >/dev/null 2>&1").c_str()), 0) << strCommand;
        strPage = ReadAll(strStrips);
        fs::remove_all(folder);
    });
    static std::string strNoStream;
    static std::string strCutShort;
    std::string& strDamaged = bCutShort ? strCutShort : strNoStream;
    if (strDamaged.empty() && !strPage.empty()) {
        strDamaged = strPage;
        // Each strip is a stream of its own that starts with SOI and SOF0 (the tables stream
        // starts with SOI and DQT).
        const std::string strStripStart("\xFF\xD8\xFF\xC0", 4);
        const std::string::size_type nSecond = strDamaged.find(strStripStart, strDamaged.find(strStripStart) + 1);
        EXPECT_NE(nSecond, std::string::npos);
        if (nSecond == std::string::npos)
            return strDamaged;
        if (bCutShort) {
            const std::string::size_type nSos = strDamaged.find("\xFF\xDA", nSecond);
            const size_t nData = nSos + 2 + (uint8_t(strDamaged[nSos + 2]) << 8 | uint8_t(strDamaged[nSos + 3]));
            strDamaged[nData + 4] = '\xFF';
            strDamaged[nData + 5] = '\xD9';
        } else {
            strDamaged[nSecond] = strDamaged[nSecond + 1] = '\0';
        }
    }
    return strDamaged;
}

// A JPEG page of 27000 x 27000 colour pixels (729 megapixels) with a token strip: its native
// bitmap would pass the 2 GiB a bitmap's size fields hold, so the native transfer fails before
// anything is decoded.
std::string HugeJpegPageDocument()
{
    std::string strFile = "II*";
    strFile += '\0';
    auto put16 = [&strFile](uint32_t n) {
        strFile += static_cast<char>(n & 0xFF);
        strFile += static_cast<char>(n >> 8 & 0xFF);
    };
    auto put32 = [&put16](uint32_t n) {
        put16(n & 0xFFFF);
        put16(n >> 16);
    };
    constexpr uint32_t kSide = 27000;
    constexpr uint32_t kBitsAt = 8;
    constexpr uint32_t kStripAt = kBitsAt + 6;
    constexpr uint32_t kStripBytes = 16;
    constexpr uint32_t kDirectoryAt = kStripAt + kStripBytes;
    put32(kDirectoryAt);
    for (int i = 0; i < 3; ++i)
        put16(8);
    strFile += std::string(kStripBytes, '\x55');
    // (tag, type, count, value): SHORT values sit in the low half of the value field.
    const std::vector<std::array<uint32_t, 4>> entries{
        {256, 4, 1, kSide},    {257, 4, 1, kSide}, {258, 3, 3, kBitsAt}, {259, 3, 1, 7},          {262, 3, 1, 2},
        {273, 4, 1, kStripAt}, {277, 3, 1, 3},     {278, 4, 1, kSide},   {279, 4, 1, kStripBytes}};
    put16(static_cast<uint32_t>(entries.size()));
    for (const auto& [nTag, nType, nCount, nValue] : entries) {
        put16(nTag);
        put16(nType);
        put32(nCount);
        put32(nValue);
    }
    put32(0);
    return strFile;
}

// What the application does, one step at a time.
enum class Step {
    Native,        // a native transfer: TWRC_XFERDONE
    Memory,        // memory blocks until TWRC_XFERDONE
    File,          // a file transfer: TWRC_XFERDONE
    FailedFile,    // a file transfer whose file cannot be created: TWRC_FAILURE
    FailedNative,  // a native transfer whose bitmap cannot be made: TWRC_FAILURE
    FirstBlock,    // one memory block of a page taller than it: TWRC_SUCCESS
    EndXfer,       // DAT_PENDINGXFERS MSG_ENDXFER
    Reset,         // DAT_PENDINGXFERS MSG_RESET
    Disable,       // MSG_DISABLEDS
};

struct DeliveryCase {
    const char* pszName;
    const char* pszDocument;  // a sample document, "damaged-jpeg.tif", "cut-jpeg.tif" or "huge-jpeg.tif"
    std::vector<Step> steps;
    bool bDelivered;  // the document leaves the mailbox
};

std::ostream& operator<<(std::ostream& os, const DeliveryCase& c)
{
    return os << c.pszName;
}

class AcquireDeliveryTest : public AcquireTest, public ::testing::WithParamInterface<DeliveryCase> {
protected:
    void PutDocument(const std::string& strName)
    {
        if (strName == "damaged-jpeg.tif")
            m_pScanner->PutDocument("001", strName, DamagedJpegDocument());
        else if (strName == "cut-jpeg.tif")
            m_pScanner->PutDocument("001", strName, DamagedJpegDocument(true));
        else if (strName == "huge-jpeg.tif")
            m_pScanner->PutDocument("001", strName, HugeJpegPageDocument());
        else
            PutSample(strName);
    }

    void Do(Step step)
    {
        switch (step) {
        case Step::Native: {
            TW_HANDLE hDib = nullptr;
            ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &hDib), TWRC_XFERDONE);
            std::free(hDib);
            break;
        }
        case Step::FailedNative: {
            TW_HANDLE hDib = nullptr;
            ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &hDib), TWRC_FAILURE);
            EXPECT_EQ(Condition(), TWCC_LOWMEMORY);
            EXPECT_EQ(State(), DS_STATE_6);
            break;
        }
        case Step::Memory: {
            TW_SETUPMEMXFER twSetup{};
            ASSERT_EQ(Call(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &twSetup), TWRC_SUCCESS);
            std::vector<uint8_t> block(twSetup.Preferred);
            TW_UINT16 wRc = TWRC_SUCCESS;
            for (int i = 0; i < 10000 && wRc == TWRC_SUCCESS; ++i) {
                TW_IMAGEMEMXFER twMem{};
                twMem.Memory.Length = static_cast<TW_UINT32>(block.size());
                twMem.Memory.TheMem = block.data();
                wRc = Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &twMem);
            }
            ASSERT_EQ(wRc, TWRC_XFERDONE);
            break;
        }
        case Step::File:
        case Step::FailedFile: {
            const fs::path folder = fs::path(m_env.Root()) / "out";
            fs::create_directories(folder);
            TW_SETUPFILEXFER twFile{};
            std::strcpy(twFile.FileName, (folder / "page.bmp").c_str());
            twFile.Format = TWFF_BMP;
            ASSERT_EQ(Call(DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &twFile), TWRC_SUCCESS);
            if (step == Step::FailedFile)
                fs::remove_all(folder);
            const TW_UINT16 wRc = Call(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr);
            ASSERT_EQ(wRc, step == Step::File ? TWRC_XFERDONE : TWRC_FAILURE);
            break;
        }
        case Step::FirstBlock: {
            std::vector<uint8_t> block(size_t(Session().GetPageSource().RowBytes()) * 30);
            TW_IMAGEMEMXFER twMem{};
            twMem.Memory.Length = static_cast<TW_UINT32>(block.size());
            twMem.Memory.TheMem = block.data();
            ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &twMem), TWRC_SUCCESS);
            break;
        }
        case Step::Disable: {
            TW_USERINTERFACE twUI{};
            ASSERT_EQ(Call(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &twUI), TWRC_SUCCESS);
            break;
        }
        case Step::EndXfer:
        case Step::Reset: {
            TW_PENDINGXFERS twPending{};
            ASSERT_EQ(Call(DG_CONTROL, DAT_PENDINGXFERS, step == Step::EndXfer ? MSG_ENDXFER : MSG_RESET, &twPending),
                      TWRC_SUCCESS);
            break;
        }
        }
    }
};

// Each way a page can end: only a document whose every page ended in TWRC_XFERDONE, whole and
// decoded, leaves the mailbox; any other stays, and the log names it.
TEST_P(AcquireDeliveryTest, OnlyADocumentDeliveredWholeLeavesTheMailbox)
{
    const DeliveryCase& c = GetParam();
    // The machine-wide page limit lets the huge page be opened.
    if (std::string(c.pszDocument) == "huge-jpeg.tif")
        CSettingsStore("SOFTWARE\\Verdane\\Korvel 7020K\\", "KV7020K_Scan.ini")
            .SetRegKeyValueInt("Config", "MaxPagePixels", 800000000, FALSE);
    Open();
    PutDocument(c.pszDocument);
    ASSERT_EQ(Enable(false), TWRC_SUCCESS);
    ASSERT_EQ(State(), DS_STATE_6);
    for (const Step step : c.steps) {
        ASSERT_NO_FATAL_FAILURE(Do(step));
    }
    EXPECT_EQ(State(), c.steps.back() == Step::Disable ? DS_STATE_4 : DS_STATE_5) << "the import ended";
    EXPECT_TRUE(SaveFolderFiles().empty()) << "the staged copy is gone";
    const std::vector<std::string> astrKeptLines =
        LogLinesWith(std::string(c.pszDocument) + ": not every page reached");
    if (c.bDelivered) {
        EXPECT_TRUE(MailboxFiles().empty());
        EXPECT_TRUE(astrKeptLines.empty());
    } else {
        EXPECT_EQ(MailboxFiles(), std::vector<std::string>{c.pszDocument});
        ASSERT_EQ(astrKeptLines.size(), 1u);
        EXPECT_NE(astrKeptLines[0].find("ERR"), std::string::npos) << astrKeptLines[0];
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pages, AcquireDeliveryTest,
    ::testing::Values(
        DeliveryCase{"native_every_page", "two.tif", {Step::Native, Step::EndXfer, Step::Native, Step::EndXfer}, true},
        DeliveryCase{"memory_every_page", "two.tif", {Step::Memory, Step::EndXfer, Step::Memory, Step::EndXfer}, true},
        DeliveryCase{"file_every_page", "two.tif", {Step::File, Step::EndXfer, Step::File, Step::EndXfer}, true},
        DeliveryCase{"jpeg_memory", "jpeg.tif", {Step::Memory, Step::EndXfer}, true},
        DeliveryCase{"failed_file_transfer_retried", "one.tif", {Step::FailedFile, Step::File, Step::EndXfer}, true},
        DeliveryCase{"ended_without_taking_the_page", "one.tif", {Step::EndXfer}, false},
        DeliveryCase{"second_page_not_taken", "two.tif", {Step::Native, Step::EndXfer, Step::EndXfer}, false},
        DeliveryCase{"first_page_not_taken", "two.tif", {Step::EndXfer, Step::Native, Step::EndXfer}, false},
        DeliveryCase{"failed_file_transfer_then_ended", "one.tif", {Step::FailedFile, Step::EndXfer}, false},
        DeliveryCase{"failed_native_transfer_then_ended", "huge-jpeg.tif", {Step::FailedNative, Step::EndXfer}, false},
        DeliveryCase{"memory_ended_before_the_last_block", "big.tif", {Step::FirstBlock, Step::EndXfer}, false},
        DeliveryCase{"reset_after_the_first_page", "two.tif", {Step::Native, Step::EndXfer, Step::Reset}, false},
        DeliveryCase{"disabled_after_the_first_page", "two.tif", {Step::Native, Step::EndXfer, Step::Disable}, false},
        DeliveryCase{"damaged_jpeg_strip_native", "damaged-jpeg.tif", {Step::Native, Step::EndXfer}, false},
        DeliveryCase{"damaged_jpeg_strip_memory", "damaged-jpeg.tif", {Step::Memory, Step::EndXfer}, false},
        DeliveryCase{"damaged_jpeg_strip_file", "damaged-jpeg.tif", {Step::File, Step::EndXfer}, false},
        DeliveryCase{"jpeg_strip_cut_short_native", "cut-jpeg.tif", {Step::Native, Step::EndXfer}, false}),
    [](const ::testing::TestParamInfo<DeliveryCase>& param) { return std::string(param.param.pszName); });

// A damaged strip's rows come out blank, the others as the page holds them.
TEST_F(AcquireTest, DamagedJpegStripIsDeliveredBlankAndNamed)
{
    Open();
    m_pScanner->PutDocument("001", "damaged-jpeg.tif", DamagedJpegDocument());
    ASSERT_EQ(Enable(false), TWRC_SUCCESS);
    std::vector<uint8_t> page(200 * 3 * 120);
    TW_IMAGEMEMXFER twMem{};
    twMem.Memory.Length = static_cast<TW_UINT32>(page.size());
    twMem.Memory.TheMem = page.data();
    ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &twMem), TWRC_XFERDONE);
    auto rowIsBlank = [&](int nRow) {
        const auto first = page.begin() + nRow * 600;
        return std::all_of(first, first + 600, [](uint8_t b) { return b == 0; });
    };
    EXPECT_FALSE(rowIsBlank(15));
    EXPECT_TRUE(rowIsBlank(16));
    EXPECT_TRUE(rowIsBlank(31));
    EXPECT_FALSE(rowIsBlank(32));
    EXPECT_FALSE(Session().GetPageSource().IsPageDelivered());
}

// A block shorter than one row is refused instead of answering no rows for ever; the page can
// still be taken with a proper block.
TEST_F(AcquireTest, MemoryBlockShorterThanOneRowIsRefused)
{
    Open();
    PutSample("grey.tif");  // rows of 250 bytes
    ASSERT_EQ(Enable(false), TWRC_SUCCESS);
    std::vector<uint8_t> block(250 * 60);
    for (const TW_UINT32 nLength : {0u, 1u, 249u}) {
        TW_IMAGEMEMXFER twMem{};
        twMem.Memory.Length = nLength;
        twMem.Memory.TheMem = nLength > 0 ? block.data() : nullptr;
        EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &twMem), TWRC_FAILURE) << nLength;
        EXPECT_EQ(Condition(), TWCC_BADVALUE) << nLength;
        EXPECT_EQ(State(), DS_STATE_6) << nLength;
    }
    TW_IMAGEMEMXFER twMem{};
    twMem.Memory.Length = 250;
    twMem.Memory.TheMem = block.data();
    ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &twMem), TWRC_SUCCESS);
    EXPECT_EQ(+twMem.Rows, 1u);
    EXPECT_EQ(State(), DS_STATE_7);
    // In the middle of the page too.
    twMem.Memory.Length = 100;
    EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &twMem), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_BADVALUE);
    EXPECT_EQ(State(), DS_STATE_7);
    twMem.Memory.Length = static_cast<TW_UINT32>(block.size());
    ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &twMem), TWRC_SUCCESS);
    EXPECT_EQ(+twMem.YOffset, 1u);
    EXPECT_EQ(+twMem.Rows, 60u);
    ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &twMem), TWRC_XFERDONE);
    TW_PENDINGXFERS twPending{};
    ASSERT_EQ(Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &twPending), TWRC_SUCCESS);
    EXPECT_TRUE(MailboxFiles().empty());
}

// --- Batches with documents that cannot be fetched or read.

// A window that lists the mailbox in name order, so that a test knows the batch's order.
class CSortedWindow : public CScriptedWindow {
public:
    using CScriptedWindow::CScriptedWindow;
    void FillFileList() override
    {
        CScriptedWindow::FillFileList();
        std::sort(m_names.begin(), m_names.end());
    }
};

class AcquireBatchTest : public AcquireTest {
protected:
    void SetUp() override
    {
        SetMainWindowFactory([this](CDataSource& session, BOOL) {
            auto pWindow = std::make_unique<CSortedWindow>(session);
            m_pWindow = pWindow.get();
            return std::unique_ptr<CMainWindow>(std::move(pWindow));
        });
    }
    // Downloads of more than 64 KiB break off; "big" documents are larger, "junk" ones are no
    // TIFF files at all.
    void OpenWithBatch(const std::vector<std::pair<std::string, std::string>>& documents)
    {
        Open({"--drop-retr-after=65536"});
        for (const auto& [strName, strKind] : documents) {
            if (strKind == "junk")
                m_pScanner->PutDocument("001", strName, std::string(3000, 'x'));
            else
                m_pScanner->PutDocument("001", strName, ReadAll(SampleDocument(strKind)));
        }
    }
    // Takes every page offered with native transfers; answers the documents they came from.
    std::vector<std::string> TakeEveryPage()
    {
        std::vector<std::string> astrFrom;
        for (int i = 0; i < 20 && State() == DS_STATE_6; ++i) {
            astrFrom.push_back(Session().GetMailboxClient().GetCurrentFileName());
            TW_HANDLE hDib = nullptr;
            EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &hDib), TWRC_XFERDONE);
            std::free(hDib);
            TW_PENDINGXFERS twPending{};
            EXPECT_EQ(Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &twPending), TWRC_SUCCESS);
        }
        return astrFrom;
    }
    std::vector<std::string> SkippedLines() const { return LogLinesWith("skipped, it stays in the mailbox"); }

    CSortedWindow* m_pWindow = nullptr;
};

// Unattended, a document that cannot be fetched (a download cut short) or read (no TIFF) is
// passed over with an ERR line, first in the batch and in its middle; the others are delivered.
TEST_F(AcquireBatchTest, UnattendedSkipsWhatCannotBeOpenedAndDeliversTheRest)
{
    OpenWithBatch({{"a.tif", "big.tif"}, {"b.tif", "one.tif"}, {"c.tif", "junk"}, {"d.tif", "two.tif"}});
    ASSERT_EQ(Enable(false), TWRC_SUCCESS);
    EXPECT_EQ(Notifications(), std::vector<TW_UINT16>{MSG_XFERREADY});
    EXPECT_EQ(TakeEveryPage(), (std::vector<std::string>{"b.tif", "d.tif", "d.tif"}));
    EXPECT_EQ(State(), DS_STATE_5);
    EXPECT_EQ(MailboxFiles(), (std::vector<std::string>{"a.tif", "c.tif"}));
    EXPECT_TRUE(SaveFolderFiles().empty());
    const std::vector<std::string> astrLines = SkippedLines();
    ASSERT_EQ(astrLines.size(), 2u);
    EXPECT_NE(astrLines[0].find("a.tif"), std::string::npos) << astrLines[0];
    EXPECT_NE(astrLines[1].find("c.tif"), std::string::npos) << astrLines[1];
    for (const std::string& strLine : astrLines)
        EXPECT_NE(strLine.find("ERR"), std::string::npos) << strLine;
}

// Nothing in the batch can be opened: the source asks to be closed, everything stays.
TEST_F(AcquireBatchTest, UnattendedWithNothingThatOpensAsksToBeClosed)
{
    OpenWithBatch({{"a.tif", "junk"}, {"b.tif", "big.tif"}});
    ASSERT_EQ(Enable(false), TWRC_SUCCESS);
    EXPECT_EQ(Notifications(), std::vector<TW_UINT16>{MSG_CLOSEDSREQ});
    EXPECT_EQ(State(), DS_STATE_5);
    EXPECT_EQ(MailboxFiles(), (std::vector<std::string>{"a.tif", "b.tif"}));
    EXPECT_EQ(SkippedLines().size(), 2u);
}

// With the window, the user's chosen documents in the user's order: each one that cannot be
// opened shows its message, then the next chosen one is offered.
TEST_F(AcquireBatchTest, WindowShowsTheMessageAndOffersTheNextChosenDocument)
{
    OpenWithBatch(
        {{"a.tif", "one.tif"}, {"b.tif", "junk"}, {"c.tif", "two.tif"}, {"d.tif", "junk"}, {"e.tif", "one.tif"}});
    ASSERT_EQ(Enable(true), TWRC_SUCCESS);
    CMessageBoxRecorder recorder;
    OnUi([&] {
        Session().SelectFiles({"b.tif", "c.tif", "d.tif", "a.tif"});
        Session().Scan([this](int a, int b, int c, int d) { return m_pWindow->OnImportProgress(a, b, c, d); });
    });
    EXPECT_EQ(Notifications(), std::vector<TW_UINT16>{MSG_XFERREADY});
    EXPECT_EQ(TakeEveryPage(), (std::vector<std::string>{"c.tif", "c.tif", "a.tif"}));
    EXPECT_EQ(State(), DS_STATE_5);
    EXPECT_EQ(MailboxFiles(), (std::vector<std::string>{"b.tif", "d.tif", "e.tif"}));
    std::vector<std::string> astrTexts;
    for (const auto& call : recorder.Calls())
        astrTexts.push_back(call.strText);
    EXPECT_EQ(astrTexts, (std::vector<std::string>{"Unable to get files.", "Unable to get files."}));
    EXPECT_EQ(m_pWindow->m_names, (std::vector<std::string>{"b.tif", "d.tif", "e.tif"})) << "the list is refilled";
    EXPECT_EQ(SkippedLines().size(), 2u);
}

}  // namespace
}  // namespace kv::acqtest
