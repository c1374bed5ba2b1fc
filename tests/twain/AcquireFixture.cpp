/*
 * Supports acquisition tests that drive the source through DSEntryPoint in this process. Sample
 * documents are made by command-line tools on first request and kept in a folder of the process.
 * The decoder's output and the source's bitmaps are both turned into CPixels, so that the two can
 * be compared byte for byte. AcquireTest::Open() must come before the calls that need the scanner
 * or the session: it starts the scanner, saves settings with its port and then opens the source.
 * The destructor closes the source and resets the window factory and the cancel phase, which
 * outlive a single test.
 */
#include "AcquireFixture.h"

#include "settings/Settings.h"
#include "twain/EntryPoint.h"
#include "ui/toolkit/UiThread.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>

namespace kv::acqtest {

namespace fs = std::filesystem;

// Atomic because a test sets it on its own thread while progress reports may arrive on another.
std::atomic<int> CScriptedWindow::s_nCancelPhase{-2};
std::atomic<int> CScriptedWindow::s_nFills{0};

namespace {

// Runs a shell command with its output discarded. A status other than 0 throws, so a missing tool
// fails the test that needed it instead of leaving a bad sample behind unnoticed.
void Run(const std::string& strCommand)
{
    const int nStatus = std::system((strCommand + " >/dev/null 2>&1").c_str());
    if (nStatus != 0)
        throw std::runtime_error("command failed: " + strCommand);
}

// The recipes of the sample documents.
const std::map<std::string, std::vector<std::string>>& Recipes()
{
    // The steps of a recipe run in order. SampleDocument() replaces {d} with the document's work
    // folder, for intermediate files, and {o} with the path of the finished document.
    static const std::map<std::string, std::vector<std::string>> recipes{
        {"fax.tif",
         {"convert -size 1728x40 xc:white -fill black -draw 'rectangle 10,5 900,30' -type bilevel -depth 1 "
          "-density 200 -units PixelsPerInch -compress none {d}/fax-raw.tif",
          "tiffcp -c g3 {d}/fax-raw.tif {o}"}},
        // A Group 4 page and an LZW colour page with horizontal differencing in strips of 7
        // rows, as office devices write them.
        {"g4.tif",
         {"convert -size 1728x60 xc:white -fill black -draw 'rectangle 10,5 900,30' -draw 'circle 1200,30 1230,50' "
          "-type bilevel -depth 1 -density 200 -units PixelsPerInch -compress none {d}/g4-raw.tif",
          "tiffcp -c g4 {d}/g4-raw.tif {o}"}},
        {"lzw.tif",
         {"convert -size 97x40 plasma:fractal -seed 9 -alpha off -type TrueColor -depth 8 -density 300 "
          "-units PixelsPerInch -compress none {d}/lzw-raw.tif",
          "tiffcp -c lzw:2 -r 7 {d}/lzw-raw.tif {o}"}},
        {"grey.tif",
         {"convert -size 250x100 gradient:white-black -colorspace Gray -depth 8 -density 150 -units PixelsPerInch "
          "-compress none {o}"}},
        {"colour.tif",
         {"convert -size 97x40 plasma:fractal -seed 7 -alpha off -type TrueColor -depth 8 -density 300 "
          "-units PixelsPerInch -compress none {o}"}},
        {"jpeg.tif",
         {"convert -size 200x120 gradient:orange-navy -alpha off -type TrueColor -density 150 -units PixelsPerInch "
          "-compress jpeg -quality 85 {o}"}},
        {"palette.tif", {"convert -size 60x20 gradient:red-blue -type Palette -depth 8 -compress none {o}"}},
        {"two.tif",
         {"convert -size 120x50 gradient:white-black -colorspace Gray -depth 8 -compress none {d}/p1.tif",
          "convert -size 120x50 gradient:black-white -colorspace Gray -depth 8 -compress none {d}/p2.tif",
          "tiffcp {d}/p1.tif {d}/p2.tif {o}"}},
        {"one.tif", {"convert -size 80x30 xc:gray40 -colorspace Gray -depth 8 -compress none {o}"}},
        // Wider than ImageMagick's policy allows: a baseline RGB TIFF written directly.
        {"wide.tif",
         {"/usr/bin/python3 -c \"import struct,sys; w,h=22000,2; d=bytes([255,160,0])*w*h; "
          "e=[(256,4,w),(257,4,h),(258,3,8),(259,3,1),(262,3,2),(273,4,8),(277,3,3),(278,4,h),(279,4,len(d))]; "
          "ifd=struct.pack('<H',len(e))+b''.join(struct.pack('<HHII',t,ty,1,v) if ty==4 else "
          "struct.pack('<HHIHH',t,ty,1,v,0) for t,ty,v in e)+b'\\\\0'*4; "
          "open(sys.argv[1],'wb').write(b'II*\\\\0'+struct.pack('<I',8+len(d))+d+ifd)\" {o}"}},
        {"big.tif",
         {"convert -size 400x300 plasma:fractal -seed 3 -alpha off -type TrueColor -depth 8 -compress none {o}"}},
    };
    return recipes;
}

// The search goes on behind the inserted text, so a replacement that contains strFrom is not
// replaced again. strFrom must not be empty: an empty text is found at every position and the loop
// would not end.
std::string Replace(std::string strText, const std::string& strFrom, const std::string& strTo)
{
    for (std::string::size_type n = 0; (n = strText.find(strFrom, n)) != std::string::npos; n += strTo.size())
        strText.replace(n, strFrom.size(), strTo);
    return strText;
}

// The run's sample folder, removed when the tests end.
class CSamplesFolder {
public:
    // The process id in the name keeps test programs that run at the same time out of each other's
    // folder.
    CSamplesFolder() : m_path(fs::temp_directory_path() / ("kv-acq-samples-" + std::to_string(::getpid())))
    {
        fs::create_directories(m_path);
    }
    // The error code overload does not throw on a failed removal; an exception leaving a
    // destructor would end the program.
    ~CSamplesFolder()
    {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

// The static object creates the folder on the first call and removes it at normal program exit, so
// the samples serve all tests of the run.
fs::path SamplesFolder()
{
    static const CSamplesFolder folder;
    return folder.Path();
}

// Reads one header word of a PNM file and skips the comment lines before it. The whitespace after
// the word stays unread, which the step to the raster in DecodeWithTool() relies on.
std::string ReadToken(std::istream& in)
{
    std::string strToken;
    while (in >> std::ws && in.peek() == '#')
        std::getline(in, strToken);
    in >> strToken;
    return strToken;
}

}  // namespace

fs::path SampleDocument(const std::string& strName)
{
    static std::mutex mutex;
    // Held until the document is finished, so a second thread asking for the same name waits and
    // does not take a half-written file.
    std::lock_guard lock(mutex);
    const fs::path out = SamplesFolder() / strName;
    if (!fs::exists(out)) {
        const fs::path work = SamplesFolder() / ("work-" + strName);
        fs::create_directories(work);
        // A name without a recipe makes at() throw std::out_of_range.
        for (const std::string& strStep : Recipes().at(strName))
            Run(Replace(Replace(strStep, "{d}", work.string()), "{o}", out.string()));
    }
    return out;
}

// Lets the decoder write the page as a PNM file and parses that: magic, width, height, the maximum
// value except for P4, one whitespace byte, then the rows. nPage counts from 0.
CPixels DecodeWithTool(const fs::path& file, int nPage)
{
    // Page 1 of two.tif goes to two.tif.1.pnm, so pages of one document do not overwrite each
    // other.
    const fs::path out = SamplesFolder() / (file.filename().string() + "." + std::to_string(nPage) + ".pnm");
    Run(std::string(KV_DECODE_PATH) + " --quiet " + file.string() + " --page " + std::to_string(nPage) + " -o " +
        out.string());
    std::ifstream in(out, std::ios::binary);
    const std::string strMagic = ReadToken(in);
    CPixels pixels;
    pixels.nWidth = std::stoi(ReadToken(in));
    pixels.nHeight = std::stoi(ReadToken(in));
    pixels.nBits = strMagic == "P4" ? 1 : strMagic == "P5" ? 8 : 24;
    if (strMagic != "P4")
        ReadToken(in);  // maximum value
    // Exactly one byte separates the header from the raster. Skipping all whitespace here would
    // also swallow pixels whose value happens to be a blank or a line feed.
    in.get();
    // PNM rows end on a byte and not on a multiple of four, as RowBytes() counts: 1728 bilevel
    // pixels take 216 bytes.
    pixels.rows.assign(pixels.RowBytes() * size_t(pixels.nHeight), 0);
    in.read(reinterpret_cast<char*>(pixels.rows.data()), static_cast<std::streamsize>(pixels.rows.size()));
    // PBM writes 1 for black; TWAIN rows have 0 for black.
    if (pixels.nBits == 1)
        for (uint8_t& b : pixels.rows)
            b = static_cast<uint8_t>(~b);
    return pixels;
}

// The header checks are EXPECTs, so one call reports every field that differs and still goes on.
// If the buffer is too small for the rows, the result has the header's sizes but empty rows.
CPixels PixelsFromDib(const uint8_t* p, size_t nBytes, int nExpectBits, int nExpectColors, int nExpectPpm)
{
    // Putting the value together from bytes needs no alignment, and the file transfer test passes
    // a pointer 14 bytes into its buffer.
    auto get32 = [p](size_t n) {
        return uint32_t(p[n]) | uint32_t(p[n + 1]) << 8 | uint32_t(p[n + 2]) << 16 | uint32_t(p[n + 3]) << 24;
    };
    auto get16 = [p](size_t n) { return uint32_t(p[n]) | uint32_t(p[n + 1]) << 8; };
    CPixels pixels;
    EXPECT_GE(nBytes, 40u);
    EXPECT_EQ(get32(0), 40u);
    pixels.nWidth = static_cast<int>(get32(4));
    pixels.nHeight = static_cast<int>(get32(8));
    EXPECT_EQ(get16(12), 1u);
    pixels.nBits = static_cast<int>(get16(14));
    EXPECT_EQ(pixels.nBits, nExpectBits);
    EXPECT_EQ(get32(16), 0u);  // BI_RGB
    // Rows are padded to 4 bytes: 97 pixels of 24 bits are 2328 bits, which gives 73 words or 292
    // bytes, one more than the 291 of pixel data.
    const size_t nStride = ((size_t(pixels.nWidth) * size_t(pixels.nBits) + 31) / 32) * 4;
    EXPECT_EQ(get32(20), nStride * size_t(pixels.nHeight));
    EXPECT_EQ(static_cast<int>(get32(24)), nExpectPpm);
    EXPECT_EQ(static_cast<int>(get32(28)), nExpectPpm);
    EXPECT_EQ(static_cast<int>(get32(32)), nExpectColors);
    EXPECT_EQ(static_cast<int>(get32(36)), nExpectColors);
    const size_t nTable = 40;
    for (int i = 0; i < nExpectColors; ++i) {
        // A table of 2 entries must be black then white, one of 256 the grey ramp. With 0 entries,
        // for 24-bit pages, the loop does not run.
        const int nGrey = nExpectColors == 2 ? (i == 0 ? 0 : 255) : i;
        EXPECT_EQ(p[nTable + 4 * i], nGrey);
        EXPECT_EQ(p[nTable + 4 * i + 1], nGrey);
        EXPECT_EQ(p[nTable + 4 * i + 2], nGrey);
        EXPECT_EQ(p[nTable + 4 * i + 3], 0);
    }
    const size_t nPixels = nTable + 4 * size_t(nExpectColors);
    EXPECT_EQ(nPixels + nStride * size_t(pixels.nHeight), nBytes);
    // The EXPECT above only records a mismatch; this return keeps the loop below from reading past
    // the buffer.
    if (nPixels + nStride * size_t(pixels.nHeight) > nBytes)
        return pixels;
    const size_t nRowBytes = pixels.RowBytes();
    pixels.rows.assign(nRowBytes * size_t(pixels.nHeight), 0);
    for (int y = 0; y < pixels.nHeight; ++y) {
        // The last stored row is the top of the page: with 40 rows, y = 0 reads stored row 39.
        const uint8_t* pRow = p + nPixels + size_t(pixels.nHeight - 1 - y) * nStride;
        uint8_t* pOut = pixels.rows.data() + size_t(y) * nRowBytes;
        if (pixels.nBits == 24) {
            for (int x = 0; x < pixels.nWidth; ++x) {
                // DIB pixels are stored blue, green, red; the decoder gives red, green, blue.
                pOut[3 * x] = pRow[3 * x + 2];
                pOut[3 * x + 1] = pRow[3 * x + 1];
                pOut[3 * x + 2] = pRow[3 * x];
            }
        } else {
            std::memcpy(pOut, pRow, nRowBytes);
        }
        // Padding is zero.
        for (size_t i = nRowBytes; i < nStride; ++i)
            EXPECT_EQ(pRow[i], 0) << "row " << y;
    }
    return pixels;
}

// Reads the mailbox afresh, leaving out directories. FindStep() tells whether more entries follow
// the one it moved to, so the entry is used even when the answer is FALSE; testing first would
// lose the last name.
void CScriptedWindow::FillFileList()
{
    ++s_nFills;
    m_names.clear();
    CMailboxClient& client = m_session.GetMailboxClient();
    if (client.FindFirst()) {
        BOOL bMore = TRUE;
        while (bMore) {
            bMore = client.FindStep();
            if (!client.IsDirectory())
                m_names.push_back(client.GetFileName());
        }
    }
    client.FindEnd();
}

int CScriptedWindow::OnImportProgress(int, int nPhase, int, int)
{
    // The exchange answers 1 and sets -2 in one step, so a cancel is given once. With the phase
    // set to 1, reports of phase 0 get 0, the first of phase 1 gets 1 and later ones get 0.
    int nExpected = nPhase;
    return s_nCancelPhase.compare_exchange_strong(nExpected, -2) ? 1 : 0;
}

AcquireTest::~AcquireTest()
{
    // False when Open() did not get as far as a started application; then there is nothing to
    // close. Otherwise the source is closed before the application exits.
    if (m_bStarted) {
        if (m_app.GetSession() != nullptr)
            DSEntryPoint(&m_twApp, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, nullptr);
        m_app.ExitInstance();
    }
    SetMainWindowFactory({});
    CScriptedWindow::s_nCancelPhase = -2;
}

// The order matters: the scanner's port is known only once it runs, and the settings must be saved
// before MSG_OPENDS.
void AcquireTest::Open(std::vector<std::string> astrFaults, bool bDelete)
{
    kv::test::CScannerOptions options;
    options.m_faults = std::move(astrFaults);
    m_pScanner = std::make_unique<kv::test::CSimulatedScanner>(options);
    m_pScanner->Start();
    m_pDsm = std::make_unique<kv::twainhost::CTwainApp>();
    m_pDsm->ClearNotifications();
    m_env.WriteDebugConfig(7);
    m_save = fs::path(m_env.Root()) / "save";
    fs::create_directories(m_save);
    {
        CSettings settings(CAppProfile("Verdane", "Korvel 7020K"),
                           CSettingsStore("SOFTWARE\\Verdane\\Korvel 7020K\\", "KV7020K_Scan.ini"));
        settings.LoadSettings();
        settings.m_strServer = "127.0.0.1";
        settings.m_nPort = m_pScanner->Port();
        settings.m_strUser = "001";
        settings.m_strPassword = "1001";
        settings.m_bSavePasswd = TRUE;
        settings.m_nBoxNo = 1;
        settings.m_strTempDir = m_save.string();
        settings.m_nTimeout = 5000;
        if (m_scannerSecurity) {
            // The security and pin go to index 0, which is the entry just added as long as the
            // loaded settings held no scanner.
            settings.AddScanner("127.0.0.1", "Loopback");
            settings.SetScannerSecurity(0, m_scannerSecurity->first);
            settings.SetScannerPin(0, m_scannerSecurity->second);
        }
        settings.SaveSettings();
        // Written straight to the store after SaveSettings(), so the save cannot replace it.
        settings.Store().SetRegKeyValueInt("Config", "Delete", bDelete ? 1 : 0, FALSE);
    }
    ASSERT_TRUE(m_app.InitInstance());
    m_bStarted = true;
    // The test calls DSEntryPoint itself, so it supplies the ids that a DSM would assign.
    m_twApp.Id = 42;
    m_twApp.ProtocolMajor = 1;
    m_twApp.ProtocolMinor = 8;
    m_twApp.SupportedGroups = DG_CONTROL | DG_IMAGE;
    std::strcpy(m_twApp.ProductName, "Acquire test");
    m_twSource.Id = 43;
    std::strcpy(m_twSource.ProductName, "Korvel 7020K");
    ASSERT_EQ(DSEntryPoint(&m_twApp, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &m_twSource), TWRC_SUCCESS);
}

void AcquireTest::PutSample(const std::string& strName)
{
    std::ifstream in(SampleDocument(strName), std::ios::binary);
    const std::string strContents((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // "001" is the user that Open() saves as the login, so the document lands in the mailbox the
    // source opens.
    m_pScanner->PutDocument("001", strName, strContents);
}

TW_UINT16 AcquireTest::Call(TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF pData)
{
    return DSEntryPoint(&m_twApp, DG, DAT, MSG, pData);
}

// Asks about the call just made, so use it directly after the failure and before any other call.
TW_UINT16 AcquireTest::Condition()
{
    TW_STATUS twStatus{};
    Call(DG_CONTROL, DAT_STATUS, MSG_GET, &twStatus);
    return twStatus.ConditionCode;
}

TW_UINT16 AcquireTest::Enable(bool bShowUI, TW_UINT16 wMsg)
{
    TW_USERINTERFACE twUI{};
    twUI.ShowUI = bShowUI ? 1 : 0;
    return Call(DG_CONTROL, DAT_USERINTERFACE, wMsg, &twUI);
}

std::vector<TW_UINT16> AcquireTest::Notifications()
{
    // Notifications are sent from the UI thread's queue: what was queued before goes first.
    kv::ui::RunOnUiThreadIfStarted([] {});
    std::vector<TW_UINT16> messages;
    for (const KvTestDsmNotification& n : m_pDsm->Notifications())
        messages.push_back(n.wMsg);
    return messages;
}

// Valid only while the source is open, since it dereferences the application's session pointer.
CDataSource& AcquireTest::Session()
{
    return *m_app.GetSession();
}

std::vector<std::string> AcquireTest::MailboxFiles() const
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_pScanner->Mailbox("001")))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order; sorting lets tests compare with a literal list.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> AcquireTest::SaveFolderFiles() const
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_save))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Tests pass lambdas that capture locals by reference, so this relies on fn having finished when
// the call returns.
void AcquireTest::OnUi(const std::function<void()>& fn)
{
    kv::ui::RunOnUiThreadVoid(fn);
}

std::vector<std::string> AcquireTest::LogLinesWith(const std::string& strText) const
{
    std::vector<std::string> lines;
    for (const std::string& strLine : m_env.LogLines())
        if (strLine.find(strText) != std::string::npos)
            lines.push_back(strLine);
    return lines;
}

}  // namespace kv::acqtest
