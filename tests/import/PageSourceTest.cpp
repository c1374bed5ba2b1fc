// The page source: staging a document from a mailbox client, walking its pages and
// producing rows, on documents made by ImageMagick and libtiff's tools.
#include "imaging/DiskFile.h"
#include "imaging/ImageBuffer.h"
#include "imaging/ImageException.h"
#include "import/PageSource.h"
#include "import/PageTiffFile.h"
#include "mailbox/MailboxClient.h"
#include "platform/MessageBox.h"
#include "tests/import/ShowingImport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>
#include <tuple>
#include <vector>

using kv::test::OpenShown;

namespace {

namespace fs = std::filesystem;

// A mailbox client that serves one document from memory, optionally failing after some bytes.
class CScriptedClient : public CMailboxClient {
public:
    explicit CScriptedClient(std::string strData) : m_strData(std::move(strData)) { }
    BOOL Connect(CNotifyWindow*, UINT) override { return TRUE; }
    BOOL Disconnect() override { return TRUE; }
    BOOL FindFirst() override { return FALSE; }
    BOOL FindStep() override { return FALSE; }
    BOOL FindEnd() override { return TRUE; }
    BOOL IsDirectory() override { return FALSE; }
    std::string GetFileName() override { return {}; }
    std::string GetFileTimeText() override { return {}; }
    std::string GetFileSizeText() override { return {}; }
    BOOL Remove(const std::string&) override { return TRUE; }
    BOOL OpenFile() override
    {
        // Rewinding here lets one client serve its document again when it is opened a second time.
        m_nAt = 0;
        m_bOpen = true;
        return TRUE;
    }
    BOOL Read(LPVOID pBuffer, DWORD nCount, LPDWORD pnRead) override
    {
        // The position is tested before anything is copied. A read that starts below m_nFailAt
        // succeeds in full even if it runs past it, and the next read fails.
        if (m_nFailAt >= 0 && m_nAt >= size_t(m_nFailAt))
            return FALSE;
        // The count is cut to what is left, so m_nAt cannot pass the end and the subtraction
        // cannot wrap. At the end n is 0 and the answer is still TRUE: the end of the data shows
        // as a read of zero bytes, not as a failure.
        const size_t n = std::min<size_t>(nCount, m_strData.size() - m_nAt);
        std::memcpy(pBuffer, m_strData.data() + m_nAt, n);
        m_nAt += n;
        *pnRead = static_cast<DWORD>(n);
        return TRUE;
    }
    BOOL CloseFile() override
    {
        const bool bWasOpen = m_bOpen;
        m_bOpen = false;
        // Calls are counted even when nothing is open. Just the return value tells whether there
        // was something to close.
        ++m_nCloses;
        return bWasOpen ? TRUE : FALSE;
    }
    DWORD GetFileLength() override { return static_cast<DWORD>(m_strData.size()); }

    // Position from which reads fail. A negative value switches the failure off.
    long m_nFailAt = -1;
    int m_nCloses = 0;

private:
    std::string m_strData;
    size_t m_nAt = 0;
    bool m_bOpen = false;
};

class PageSourceTest : public ::testing::Test {
protected:
    // The process id and the test name keep test processes that run side by side out of each
    // other's folders.
    PageSourceTest() : m_root(fs::temp_directory_path() / ("kv-pages-" + std::to_string(::getpid()) + "-" + Name()))
    {
        // Staging gets a subfolder of its own, so SaveFiles lists what the page source left there
        // and not the work files that Make writes into the root.
        fs::create_directories(m_root / "save");
    }
    ~PageSourceTest() override
    {
        std::error_code ec;
        // The overload with an error code is used because an exception must not leave a
        // destructor.
        fs::remove_all(m_root, ec);
    }
    // Static because the constructor calls it while m_root is still being built. GoogleTest has
    // already set the current test by the time it constructs the fixture.
    static std::string Name() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

    // A document made by the shell commands ({d}: work folder, {o}: the document).
    std::string Make(const std::vector<std::string>& steps)
    {
        // All calls within a test write this same file. Earlier results stay valid because Make
        // returns the bytes and not the path.
        const fs::path out = m_root / "doc.tif";
        // Each step is copied, since the placeholders are replaced in place.
        for (std::string strStep : steps) {
            for (const auto& [strKey, strValue] : {std::pair<std::string, std::string>{"{d}", m_root.string()},
                                                   std::pair<std::string, std::string>{"{o}", out.string()}})
                for (size_t n; (n = strStep.find(strKey)) != std::string::npos;)
                    strStep.replace(n, strKey.size(), strValue);
            // A failing command is recorded and the work goes on. ASSERT_EQ cannot be used here,
            // because it returns without a value and this function has to return a string.
            EXPECT_EQ(std::system((strStep + " >/dev/null 2>&1").c_str()), 0) << strStep;
        }
        std::ifstream in(out, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    std::vector<std::string> SaveFiles() const
    {
        std::vector<std::string> names;
        // The order of a directory iteration is unspecified. Comparing the result with a list
        // therefore works for a single name, while several names would have to be sorted first.
        for (const auto& entry : fs::directory_iterator(m_root / "save"))
            names.push_back(entry.path().filename().string());
        return names;
    }

    fs::path m_root;
    // The fixture is built anew for each test, so the recorded boxes belong to the running test
    // alone.
    CMessageBoxRecorder m_boxes;
};

TEST_F(PageSourceTest, ThreePagesAreCountedAndWalkedBackToTheFirst)
{
    // The pages differ in width, 30, 40 and 50, so Width() tells which page is the current one.
    CScriptedClient client(Make({"convert -size 30x10 xc:gray -depth 8 -colorspace Gray {d}/a.tif",
                                 "convert -size 40x10 xc:gray -depth 8 -colorspace Gray {d}/b.tif",
                                 "convert -size 50x10 xc:gray -depth 8 -colorspace Gray {d}/c.tif",
                                 "tiffcp {d}/a.tif {d}/b.tif {d}/c.tif {o}"}));
    client.SetCurrentFileName("three.tif");
    CPageSource source;
    ASSERT_TRUE(OpenShown(source, client, (m_root / "save").string()));
    EXPECT_EQ(source.PageCount(), 3);
    EXPECT_EQ(source.Width(), 30);
    EXPECT_EQ(SaveFiles(), std::vector<std::string>{"three.tif"});
    EXPECT_TRUE(source.AdvancePage());
    EXPECT_EQ(source.Width(), 40);
    EXPECT_TRUE(source.AdvancePage());
    EXPECT_EQ(source.PageIndex(), 2);
    // A step past the last page answers FALSE and also goes back to index 0, unlike
    // CImportRun::AdvanceFile, which stays on its last name.
    EXPECT_FALSE(source.AdvancePage());
    EXPECT_EQ(source.PageIndex(), 0);
    source.Close();
    EXPECT_TRUE(SaveFiles().empty());
    // A closed source answers -1 for the width but 0 for the row bytes, so a caller must not treat
    // the two alike.
    EXPECT_EQ(source.Width(), -1);
    EXPECT_EQ(source.RowBytes(), 0);
}

// Blocks of rows: too short for a row, exactly the rest, larger than the rest.
TEST_F(PageSourceTest, CopyRowsHandsOutWholeRowsOnly)
{
    CScriptedClient client(
        Make({"convert -size 10x7 gradient:white-black -colorspace Gray -depth 8 -compress none {o}"}));
    client.SetCurrentFileName("grey.tif");
    CPageSource source;
    ASSERT_TRUE(OpenShown(source, client, (m_root / "save").string()));
    std::vector<uint8_t> block(100, 0xEE);
    // A row has 10 bytes and the page 70. Asking for 9 gives nothing but leaves more to come, 30
    // gives three rows, and 40 gives the last four, which makes seven delivered and the answer
    // FALSE.
    const std::vector<std::tuple<DWORD, DWORD, BOOL, int>> steps{
        // length asked, length written, answer, rows delivered after
        {9, 0, TRUE, 0},
        {30, 30, TRUE, 3},
        {40, 40, FALSE, 7}};
    for (const auto& [nAsk, nWritten, bMore, nDelivered] : steps) {
        // The length goes in as the size of the block and comes back as the number of bytes
        // written, so it has to be set again before each call.
        DWORD nLength = nAsk;
        EXPECT_EQ(source.CopyRows(block.data(), nLength), bMore) << nAsk;
        EXPECT_EQ(nLength, nWritten) << nAsk;
        EXPECT_EQ(source.RowsDelivered(), nDelivered) << nAsk;
    }
    source.Close();
    CScriptedClient again(Make({"convert -size 10x7 xc:gray -colorspace Gray -depth 8 -compress none {o}"}));
    again.SetCurrentFileName("grey.tif");
    ASSERT_TRUE(OpenShown(source, again, (m_root / "save").string()));
    // The block has room for ten rows but the page has seven, so the length must come back as 70.
    DWORD nLength = 100;
    EXPECT_FALSE(source.CopyRows(block.data(), nLength)) << "a larger block holds only the page's rows";
    EXPECT_EQ(nLength, 70u);
}

// Memory transfers read whole bands straight into the application's block when they fit with
// a byte to spare, and through the band buffer otherwise: blocks of every size give the rows a
// reading of the whole page gives, for JPEG colour strips and uncompressed grey.
TEST_F(PageSourceTest, BlocksOfAnySizeHoldThePageRows)
{
    // The JPEG page has 45 rows in strips of 16, that is 16, 16 and 13. Blocks therefore end
    // inside strips, and the last strip is a short one.
    const std::vector<std::vector<std::string>> pages{
        {"convert -size 37x45 plasma:fractal -seed 3 -depth 8 -type TrueColor {d}/p.tif",
         "tiffcp -c jpeg -r 16 {d}/p.tif {o}"},
        {"convert -size 37x45 gradient:white-black -colorspace Gray -depth 8 -compress none {o}"}};
    for (const auto& steps : pages) {
        const std::string strData = Make(steps);
        std::vector<uint8_t> whole;
        {
            // The stream is a temporary that is flushed and closed at the end of this statement,
            // before the file is opened for reading below.
            std::ofstream(m_root / "whole.tif", std::ios::binary) << strData;
            kv::imaging::CDiskFile file((m_root / "whole.tif").string());
            file.OpenExisting(kv::imaging::OpenMode::Read);
            CPageTiffFile page;
            page.ReadHeader(file);
            // The first two numbers are the size of the page, the other four the left, top, right
            // and bottom of the region. Here the region is the whole page, read at once as the
            // reference.
            kv::imaging::CImageBuffer buffer({37, 45, 0, 0, 37, 45});
            page.ReadRegion(buffer);
            const auto nBytes = static_cast<size_t>(buffer.GetFormat().nRowBytes) * 45;
            // The bytes are copied out because the buffer is gone when this scope ends.
            whole.assign(buffer.Pixels(), buffer.Pixels() + nBytes);
        }
        const size_t nRowBytes = whole.size() / 45;
        // Sizes of 8 rows and of 8 rows plus one byte differ by just the spare byte that decides
        // between the direct and the buffered way. 9 rows plus 5 bytes leaves a remainder too
        // short for a row, and the last size takes the whole page with a byte to spare.
        for (const size_t nBlock :
             {nRowBytes, 3 * nRowBytes, 8 * nRowBytes, 8 * nRowBytes + 1, 9 * nRowBytes + 5, whole.size() + 1}) {
            CScriptedClient client(strData);
            client.SetCurrentFileName("page.tif");
            CPageSource source;
            ASSERT_TRUE(source.OpenCurrentFile(client, (m_root / "save").string()));
            std::vector<uint8_t> rows, block(nBlock);
            for (BOOL bMore = TRUE; bMore;) {
                DWORD nLength = static_cast<DWORD>(block.size());
                bMore = source.CopyRows(block.data(), nLength);
                // The rows are added before bMore is tested, because the call that answers FALSE
                // also delivers the last rows. Of the block, just nLength bytes count: the
                // remainder may be stale.
                rows.insert(rows.end(), block.begin(), block.begin() + nLength);
            }
            EXPECT_EQ(rows, whole) << "block of " << nBlock << " bytes";
            source.Close();
        }
    }
}

// A bilevel page 1 pixel wide: rows of 1 byte in memory, 4 in the native bitmap.
TEST_F(PageSourceTest, OnePixelWideBilevelPage)
{
    CScriptedClient client(Make({"convert -size 1x5 xc:black -type bilevel -depth 1 -compress none {o}"}));
    client.SetCurrentFileName("thin.tif");
    CPageSource source;
    ASSERT_TRUE(OpenShown(source, client, (m_root / "save").string()));
    EXPECT_EQ(source.RowBytes(), 1);
    EXPECT_EQ(source.TwainPixelType(), kTwainPixelBW);
    // The handle belongs to the caller, who has to free it, as the end of this test does.
    HGLOBAL hDib = source.BuildNativeImage();
    ASSERT_NE(hDib, nullptr);
    const auto* p = static_cast<const uint8_t*>(GlobalLock(hDib));
    EXPECT_EQ(p[14], 1);                   // bits per pixel
    // The field is little-endian. Its two low bytes are enough for the 20 expected here.
    EXPECT_EQ(p[20] | p[21] << 8, 5 * 4);  // image size: 5 rows of 4 bytes
    // A header of 40 bytes, a colour table of two entries of 4 bytes, and 20 bytes of pixels: 68
    // in total.
    EXPECT_EQ(GlobalSize(hDib), size_t(40 + 8 + 20));
    GlobalUnlock(hDib);
    GlobalFree(hDib);
}

TEST_F(PageSourceTest, CancelDuringTheDownloadRemovesTheStagedFile)
{
    CScriptedClient client(Make({"convert -size 300x300 xc:gray -colorspace Gray -depth 8 -compress none {o}"}));
    client.SetCurrentFileName("big.tif");
    CPageSource source;
    std::vector<std::tuple<int, int, int, int>> reports;
    // The arguments are percent, phase, page and page count. The answer 1 in phase 0, the
    // download, asks for the cancel, and any other phase gets 0.
    source.SetProgress([&](int a, int b, int c, int d) {
        reports.emplace_back(a, b, c, d);
        return b == 0 ? 1 : 0;
    });
    EXPECT_FALSE(OpenShown(source, client, (m_root / "save").string()));
    EXPECT_TRUE(source.IsCancelled());
    // Exactly two reports: the download stops at the first answer of 1, and then one closing
    // report with phase -1 follows.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(std::get<1>(reports[0]), 0);
    EXPECT_EQ(reports[1], std::make_tuple(0, -1, 0, 0));
    EXPECT_TRUE(SaveFiles().empty());
    EXPECT_GE(client.m_nCloses, 1);
}

// The download's client calls go through the caller's runner (a window runs them on a worker
// thread): a runner that reports a cancel at any of them ends the staging as a cancel, with no
// error and nothing staged; one that never does stages the document as direct calls would.
TEST_F(PageSourceTest, ACancelReportedByTheCallRunnerEndsTheStagingAtAnyCall)
{
    const std::string strDocument =
        Make({"convert -size 300x300 xc:gray -colorspace Gray -depth 8 -compress none {o}"});
    // Calls: 0 the length, 1 the opening, 2 to 4 the reads of data, 5 the read of the end,
    // 6 the closing; -1 never cancels.
    for (const int nCancelAt : {-1, 0, 1, 2, 5, 6}) {
        CScriptedClient client(strDocument);
        client.SetCurrentFileName("big.tif");
        CPageSource source;
        int nCalls = 0;
        // The call runs on another thread but is joined before the runner returns, so the client
        // is not used by two threads at once. Answering true reports a cancel.
        source.SetCallRunner([&](const std::function<void()>& fnCall) {
            std::thread worker(fnCall);
            worker.join();
            // The index is compared before it is raised, and the call has already run by then. A
            // cancel at index 1 thus comes after the file was opened, so the download still has to
            // be closed, while at index 0 nothing was opened.
            return nCalls++ == nCancelAt;
        });
        const BOOL bOpened = source.OpenCurrentFile(client, (m_root / "save").string());
        if (nCancelAt < 0) {
            EXPECT_TRUE(bOpened);
            EXPECT_EQ(source.PageCount(), 1);
            // One length, one opening, three reads of data, one read of the end and one closing.
            // Another read size in the staging would change this number and the indices above.
            EXPECT_EQ(nCalls, 7);
            EXPECT_EQ(SaveFiles().size(), 1u);
            source.Close();
            continue;
        }
        EXPECT_FALSE(bOpened) << nCancelAt;
        EXPECT_TRUE(source.IsCancelled()) << nCancelAt;
        // A cancel must stay distinguishable from a failure: IsCancelled answers TRUE while no
        // error is stored.
        EXPECT_FALSE(static_cast<bool>(source.LastError())) << nCancelAt;
        EXPECT_TRUE(SaveFiles().empty()) << nCancelAt;
        // An opened download is always closed again.
        EXPECT_EQ(client.m_nCloses >= 1, nCancelAt >= 1) << nCancelAt;
        EXPECT_TRUE(m_boxes.Calls().empty()) << nCancelAt;
    }
}

TEST_F(PageSourceTest, ABrokenTransferRemovesTheStagedFile)
{
    CScriptedClient client(Make({"convert -size 300x300 xc:gray -colorspace Gray -depth 8 -compress none {o}"}));
    // The document holds 90000 bytes of pixels, so the reads that start below this position
    // succeed and the failure comes in the middle, with part of the file already staged.
    client.m_nFailAt = 32768;
    client.SetCurrentFileName("big.tif");
    CPageSource source;
    EXPECT_FALSE(OpenShown(source, client, (m_root / "save").string()));
    // The counterpart of the cancel tests: the opening fails and the folder is emptied in the same
    // way, but the source must not call it a cancel.
    EXPECT_FALSE(source.IsCancelled());
    EXPECT_TRUE(SaveFiles().empty());
}

TEST_F(PageSourceTest, ANonTiffDocumentIsUnableToGetFiles)
{
    // The client delivers this text without an error, so the refusal comes from reading it as a
    // TIFF and not from the transfer.
    CScriptedClient client("this is not a TIFF file at all");
    client.SetCurrentFileName("text.tif");
    CPageSource source;
    EXPECT_FALSE(OpenShown(source, client, (m_root / "save").string()));
    ASSERT_EQ(m_boxes.Calls().size(), 1u);
    EXPECT_EQ(m_boxes.Calls()[0].strText, "Unable to get files.");
    // The mask leaves just the icon bits, so the buttons and other flags of the box do not matter
    // here.
    EXPECT_EQ(m_boxes.Calls()[0].uType & MB_ICONMASK, MB_ICONSTOP);
    EXPECT_TRUE(SaveFiles().empty());
}

// A JPEG page in strips of 16 rows whose second strip is damaged: no JPEG stream any more (the
// strip throws), or its entropy data cut short by an end marker (the strip's remaining rows
// come out grey). Either way the image marks the page, and the page source, which passes over
// such rows, never counts the page as delivered.
TEST_F(PageSourceTest, AJpegStripThatDoesNotDecodeMarksThePage)
{
    const std::string strPage =
        Make({"convert -size 64x48 gradient:orange-navy -alpha off -type TrueColor -depth 8 -compress none {d}/raw.tif",
              "tiffcp -c jpeg -r 16 {d}/raw.tif {o}"});
    // Each strip starts with SOI and SOF0 (the tables stream with SOI and DQT).
    const std::string strStripStart("\xFF\xD8\xFF\xC0", 4);
    // The inner search finds the first strip, and starting one byte after it makes the outer
    // search find the second. That strip holds rows 16 to 31 of the 48.
    const size_t nSecond = strPage.find(strStripStart, strPage.find(strStripStart) + 1);
    ASSERT_NE(nSecond, std::string::npos);
    for (const bool bCutShort : {false, true}) {
        SCOPED_TRACE(bCutShort ? "cut short" : "no stream");
        // Each round damages a fresh copy, so the two kinds of damage do not add up.
        std::string strData = strPage;
        if (bCutShort) {
            // An EOI a few bytes into the strip's entropy data, after its SOS segment.
            const size_t nSos = strData.find("\xFF\xDA", nSecond);
            ASSERT_NE(nSos, std::string::npos);
            // The two bytes after the marker hold the segment length, high byte first, which
            // counts itself but not the marker. For three colour components it is 12, so the
            // entropy data starts 14 bytes after nSos.
            const size_t nData = nSos + 2 + (uint8_t(strData[nSos + 2]) << 8 | uint8_t(strData[nSos + 3]));
            // The bytes are overwritten and not inserted. The file keeps its size, and the strip
            // offsets stored in the TIFF stay right.
            strData[nData + 4] = '\xFF';
            strData[nData + 5] = '\xD9';
        } else {
            // Clearing the two bytes of the SOI marker leaves a strip that does not start as a
            // JPEG stream, again without moving anything in the file.
            strData[nSecond] = strData[nSecond + 1] = '\0';
        }
        const fs::path damaged = m_root / "damaged.tif";
        std::ofstream(damaged, std::ios::binary) << strData;

        kv::imaging::CDiskFile file(damaged.string());
        file.Open(kv::imaging::OpenMode::Read);
        CPageTiffFile page;
        page.SetFileShared(true);
        page.ReadHeader(file);
        // The band covers rows 0 to 15, exactly the undamaged first strip. Reading strip by strip
        // shows which one sets the mark.
        kv::imaging::CImageBuffer band({64, 48, 0, 0, 64, 16});
        page.ReadRegion(band);
        EXPECT_FALSE(page.HasUndecodedStrip());
        band.SetRegion({64, 48, 0, 16, 64, 32});
        if (bCutShort)
            page.ReadRegion(band);
        else
            EXPECT_THROW(page.ReadRegion(band), kv::imaging::CImageException);
        EXPECT_TRUE(page.HasUndecodedStrip());
        // The third strip is intact, so reading it could wrongly take the mark back.
        band.SetRegion({64, 48, 0, 32, 64, 48});
        page.ReadRegion(band);
        EXPECT_TRUE(page.HasUndecodedStrip()) << "the mark stays for the page";
        // The same page object reads the same damaged file again. The mark must go with the
        // header, even though the strip is still bad.
        page.ReadHeader(file);
        EXPECT_FALSE(page.HasUndecodedStrip()) << "a new header starts clean";
        file.Close();

        CScriptedClient client(strData);
        client.SetCurrentFileName("damaged.tif");
        CPageSource source;
        ASSERT_TRUE(OpenShown(source, client, (m_root / "save").string()));
        // 64 pixels of 3 bytes in 48 rows make 9216 bytes, just enough to take the page in one
        // call.
        std::vector<uint8_t> rows(64 * 3 * 48);
        DWORD nLength = static_cast<DWORD>(rows.size());
        // FALSE means here that no rows are left, not that reading failed. The undamaged page
        // below gives the same answer, so a caller cannot detect the damage from CopyRows.
        EXPECT_FALSE(source.CopyRows(rows.data(), nLength));
        // The caller reports the page as taken, and the source has to disregard that because of
        // the undecoded strip.
        source.MarkPageDelivered();
        EXPECT_FALSE(source.IsPageDelivered());
        EXPECT_FALSE(source.IsDocumentDelivered());
    }
    // The undamaged page is delivered once marked.
    CScriptedClient client(strPage);
    client.SetCurrentFileName("whole.tif");
    CPageSource source;
    ASSERT_TRUE(OpenShown(source, client, (m_root / "save").string()));
    std::vector<uint8_t> rows(64 * 3 * 48);
    DWORD nLength = static_cast<DWORD>(rows.size());
    EXPECT_FALSE(source.CopyRows(rows.data(), nLength));
    source.MarkPageDelivered();
    EXPECT_TRUE(source.IsDocumentDelivered());
}

// Delivery is counted page by page: one page not taken keeps the document from counting as
// delivered, however the later pages went.
TEST_F(PageSourceTest, ADocumentIsDeliveredOnlyWhenEveryPageWas)
{
    CScriptedClient client(
        Make({"convert -size 30x10 xc:gray -depth 8 -colorspace Gray {d}/a.tif",
              "convert -size 40x10 xc:gray -depth 8 -colorspace Gray {d}/b.tif", "tiffcp {d}/a.tif {d}/b.tif {o}"}));
    client.SetCurrentFileName("two.tif");
    CPageSource source;
    // Besides the complete round, one case misses the first page and one the last, so neither a
    // look at just the final page nor one at just the first would pass.
    const std::vector<std::pair<std::vector<bool>, bool>> cases{
        {{true, true}, true}, {{false, true}, false}, {{true, false}, false}};
    // One client and one source serve all the rounds, so the delivery state of one round must not
    // reach the next.
    for (const auto& [abTaken, bDelivered] : cases) {
        ASSERT_TRUE(OpenShown(source, client, (m_root / "save").string()));
        EXPECT_FALSE(source.IsDocumentDelivered()) << "nothing taken yet";
        for (size_t i = 0; i < abTaken.size(); ++i) {
            if (i > 0) {
                ASSERT_TRUE(source.AdvancePage());
            }
            if (abTaken[i])
                source.MarkPageDelivered();
        }
        // The last step goes back to the first page. The delivery count has to survive this, since
        // the document is judged after it.
        EXPECT_FALSE(source.AdvancePage());
        EXPECT_EQ(source.IsDocumentDelivered(), bDelivered);
        source.Close();
        EXPECT_FALSE(source.IsDocumentDelivered());
    }
}

TEST(PlainFileName, OnlyNamesInsideTheFolderPass)
{
    // "..tif" passes because it merely begins with dots and is not the parent folder. The last
    // name is built with its length of 7, as the constructor would otherwise stop at the zero byte
    // and test a plain "a".
    const std::vector<std::pair<std::string, bool>> cases{{"scan.tif", true},  {"a b.tif", true},
                                                          {"..tif", true},     {"", false},
                                                          {".", false},        {"..", false},
                                                          {"../x.tif", false}, {"dir/x.tif", false},
                                                          {"/abs.tif", false}, {std::string("a\0b.tif", 7), false}};
    for (const auto& [strName, bPlain] : cases)
        EXPECT_EQ(IsPlainFileName(strName), bPlain) << strName;
}

TEST_F(PageSourceTest, UniqueFilesAreNumberedBesideExistingOnes)
{
    const std::string strFolder = (m_root / "save").string();
    std::ofstream(m_root / "save" / "doc.tif") << "mine";
    // The number goes before the extension, or to the end of a name that has none.
    EXPECT_EQ(CreateUniqueFile(strFolder, "doc.tif"), strFolder + "/doc (1).tif");
    // The same request gives the next number because the call before created its file and did not
    // just propose a name. A caller who does not use the file has to remove it.
    EXPECT_EQ(CreateUniqueFile(strFolder, "doc.tif"), strFolder + "/doc (2).tif");
    EXPECT_EQ(CreateUniqueFile(strFolder, "noext"), strFolder + "/noext");
    EXPECT_EQ(CreateUniqueFile(strFolder, "noext"), strFolder + "/noext (1)");
    // A folder that does not exist gives an empty string, so callers have to test for it before
    // they use the path.
    EXPECT_EQ(CreateUniqueFile((m_root / "missing").string(), "doc.tif"), "");
    std::ifstream in(m_root / "save" / "doc.tif");
    std::string strText;
    in >> strText;
    // The file that was there first must keep its content: it is passed over, not opened for
    // writing.
    EXPECT_EQ(strText, "mine");
}

}  // namespace

TEST_F(PageSourceTest, PagesBeyondThePageLimitAreRefusedWhenOpened)
{
    const std::string strDocument = Make({"convert -size 300x300 xc:gray -colorspace Gray -depth 8 -compress LZW {o}"});
    // The page has 300 x 300 = 90000 pixels and the limit is inclusive, so 90000 lets it open and
    // 89999 refuses it. Pixels are counted, not the bytes of the compressed file.
    for (const auto& [nLimit, bOpens] :
         {std::pair<int64_t, bool>{90000, true}, std::pair<int64_t, bool>{89999, false}}) {
        CScriptedClient client(strDocument);
        client.SetCurrentFileName("page.tif");
        CPageSource source;
        // The limit has to be set before the opening, because that is where it is checked.
        source.SetMaxPagePixels(nLimit);
        EXPECT_EQ(OpenShown(source, client, (m_root / "save").string()) != FALSE, bOpens) << nLimit;
        // Close also runs after the refused opening, and the save folder must be empty in both
        // rounds.
        source.Close();
        EXPECT_TRUE(SaveFiles().empty());
    }
    // Two openings but one box: just the refusal shows a message. The ASSERT stops the test before
    // Calls()[0] is read from an empty list.
    ASSERT_EQ(m_boxes.Calls().size(), 1u);
    EXPECT_EQ(m_boxes.Calls()[0].strText, "Unable to get files.");
}

TEST_F(PageSourceTest, LzwAndZipColourPagesComeOutAsImageMagickDecodesThem)
{
    for (const std::string strCompress : {"LZW", "Zip"}) {
        const std::string strDocument =
            Make({"convert -size 61x23 plasma:fractal -seed 5 -depth 8 -compress " + strCompress + " {o}"});
        // The document of the call before is still in place as {o}, so this call decodes it to raw
        // RGB. The result is moved over {o} because that is the file Make returns. The document
        // itself is already held in strDocument.
        std::string strExpected = Make({"convert {o} -depth 8 rgb:{d}/expected.rgb", "mv {d}/expected.rgb {o}"});
        CScriptedClient client(strDocument);
        client.SetCurrentFileName("colour.tif");
        CPageSource source;
        ASSERT_TRUE(OpenShown(source, client, (m_root / "save").string())) << strCompress;
        // The expected size is 61 x 23 x 3 = 4209 bytes, so one call must take the whole page and
        // answer FALSE.
        std::vector<uint8_t> rows(strExpected.size());
        DWORD nLength = static_cast<DWORD>(rows.size());
        EXPECT_FALSE(source.CopyRows(rows.data(), nLength));
        EXPECT_EQ(std::string(rows.begin(), rows.end()), strExpected) << strCompress;
    }
}
