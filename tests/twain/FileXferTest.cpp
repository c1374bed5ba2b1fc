// File transfers write the format the application chose (BMP, TIFF, PNG; libtiff and libpng
// read them back), refuse the others, replace a planted link instead of following it, default
// to the user's own folder, and a transfer that fails part-way leaves the page as it was.
#include "twain/EntryPoint.h"

#include "AcquireFixture.h"

#include <png.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <tiffio.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace kv::acqtest {
namespace {

namespace fs = std::filesystem;

// One pixel of a page in the decoder's form: 0 or 1 for bilevel (0 black), else the byte(s).
uint32_t PixelAt(const CPixels& p, int x, int y)
{
    const uint8_t* pRow = p.rows.data() + p.RowBytes() * size_t(y);
    if (p.nBits == 1)
        return (pRow[x / 8] >> (7 - x % 8)) & 1u;
    if (p.nBits == 8)
        return pRow[x];
    return uint32_t(pRow[3 * x]) << 16 | uint32_t(pRow[3 * x + 1]) << 8 | pRow[3 * x + 2];
}

void ExpectSamePixels(const CPixels& got, const CPixels& expected)
{
    ASSERT_EQ(got.nWidth, expected.nWidth);
    ASSERT_EQ(got.nHeight, expected.nHeight);
    ASSERT_EQ(got.nBits, expected.nBits);
    int nDiffer = 0;
    for (int y = 0; y < expected.nHeight; ++y)
        for (int x = 0; x < expected.nWidth; ++x)
            nDiffer += PixelAt(got, x, y) != PixelAt(expected, x, y);
    EXPECT_EQ(nDiffer, 0) << "pixels differ from kv-decode";
}

struct TiffRead {
    CPixels pixels;
    uint16_t wCompression = 0;
    float fXResolution = 0;
    float fYResolution = 0;
};

TiffRead ReadTiff(const fs::path& file)
{
    TiffRead r;
    TIFF* pTiff = TIFFOpen(file.c_str(), "r");
    EXPECT_NE(pTiff, nullptr);
    if (pTiff == nullptr)
        return r;
    uint32_t nWidth = 0, nHeight = 0;
    uint16_t wBits = 0, wSamples = 1, wPhotometric = 0, wUnit = 0;
    TIFFGetField(pTiff, TIFFTAG_IMAGEWIDTH, &nWidth);
    TIFFGetField(pTiff, TIFFTAG_IMAGELENGTH, &nHeight);
    TIFFGetField(pTiff, TIFFTAG_BITSPERSAMPLE, &wBits);
    TIFFGetFieldDefaulted(pTiff, TIFFTAG_SAMPLESPERPIXEL, &wSamples);
    TIFFGetField(pTiff, TIFFTAG_PHOTOMETRIC, &wPhotometric);
    TIFFGetField(pTiff, TIFFTAG_COMPRESSION, &r.wCompression);
    TIFFGetField(pTiff, TIFFTAG_XRESOLUTION, &r.fXResolution);
    TIFFGetField(pTiff, TIFFTAG_YRESOLUTION, &r.fYResolution);
    TIFFGetField(pTiff, TIFFTAG_RESOLUTIONUNIT, &wUnit);
    EXPECT_EQ(wUnit, RESUNIT_INCH);
    r.pixels.nWidth = int(nWidth);
    r.pixels.nHeight = int(nHeight);
    r.pixels.nBits = wBits * wSamples;
    r.pixels.rows.assign(r.pixels.RowBytes() * nHeight, 0);
    for (uint32_t y = 0; y < nHeight; ++y)
        EXPECT_EQ(TIFFReadScanline(pTiff, r.pixels.rows.data() + r.pixels.RowBytes() * y, y, 0), 1);
    // 0 for white in the file: the decoder's form has 0 for black.
    if (wPhotometric == PHOTOMETRIC_MINISWHITE)
        for (uint8_t& b : r.pixels.rows)
            b = static_cast<uint8_t>(~b);
    TIFFClose(pTiff);
    return r;
}

struct PngRead {
    CPixels pixels;
    png_uint_32 nXPpm = 0;
    png_uint_32 nYPpm = 0;
};

PngRead ReadPng(const fs::path& file)
{
    PngRead r;
    FILE* pFile = std::fopen(file.c_str(), "rb");
    EXPECT_NE(pFile, nullptr);
    if (pFile == nullptr)
        return r;
    png_structp pPng = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop pInfo = png_create_info_struct(pPng);
    png_init_io(pPng, pFile);
    png_read_png(pPng, pInfo, PNG_TRANSFORM_IDENTITY, nullptr);
    r.pixels.nWidth = int(png_get_image_width(pPng, pInfo));
    r.pixels.nHeight = int(png_get_image_height(pPng, pInfo));
    r.pixels.nBits = png_get_bit_depth(pPng, pInfo) * png_get_channels(pPng, pInfo);
    int nUnit = 0;
    png_get_pHYs(pPng, pInfo, &r.nXPpm, &r.nYPpm, &nUnit);
    EXPECT_EQ(nUnit, PNG_RESOLUTION_METER);
    png_bytepp ppRows = png_get_rows(pPng, pInfo);
    for (int y = 0; y < r.pixels.nHeight; ++y)
        r.pixels.rows.insert(r.pixels.rows.end(), ppRows[y], ppRows[y] + r.pixels.RowBytes());
    png_destroy_read_struct(&pPng, &pInfo, nullptr);
    std::fclose(pFile);
    return r;
}

class FileXferTest : public AcquireTest {
protected:
    // The sample staged and announced, unattended.
    void Ready(const char* pszDocument)
    {
        Open();
        PutSample(pszDocument);
        ASSERT_EQ(Enable(false), TWRC_SUCCESS);
        ASSERT_EQ(State(), DS_STATE_6);
    }
    TW_UINT16 SetUpFileXfer(const fs::path& file, TW_UINT16 wFormat)
    {
        TW_SETUPFILEXFER twFile{};
        std::strncpy(twFile.FileName, file.c_str(), sizeof twFile.FileName - 1);
        twFile.Format = wFormat;
        return Call(DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &twFile);
    }
    TW_UINT16 CurrentFileFormat()
    {
        TW_CAPABILITY cap{};
        cap.Cap = ICAP_IMAGEFILEFORMAT;
        EXPECT_EQ(Call(DG_CONTROL, DAT_CAPABILITY, MSG_GETCURRENT, &cap), TWRC_SUCCESS);
        const TW_UINT16 wFormat = cap.hContainer != nullptr ? CapGetUInt16(cap.hContainer) : 0xFFFF;
        std::free(cap.hContainer);
        return wFormat;
    }
    static TW_UINT16 CapGetUInt16(void* h)
    {
        TW_UINT16 w = 0;
        std::memcpy(&w, static_cast<const uint8_t*>(h) + 2, sizeof w);  // ItemType, then the item
        return w;
    }
    fs::path Target(const char* pszName) const { return fs::path(m_env.Root()) / pszName; }
    // The session closed and the source stopped, for the next case of a table.
    void TearDownSession()
    {
        if (!m_bStarted)
            return;
        if (m_app.GetSession() != nullptr)
            DSEntryPoint(&m_twApp, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, nullptr);
        m_app.ExitInstance();
        m_bStarted = false;
    }
};

struct FormatCase {
    const char* pszDocument;
    int nBits;
    double dDpi;
};

// TIFF and PNG of bilevel, grey and colour pages hold the decoder's pixels and the page's
// resolution; bilevel TIFF pages are Group 4, the others uncompressed.
TEST_F(FileXferTest, TiffAndPngFilesHoldThePageAndItsResolution)
{
    const FormatCase aCases[] = {{"fax.tif", 1, 200}, {"grey.tif", 8, 150}, {"colour.tif", 24, 300}};
    for (const FormatCase& c : aCases) {
        for (const TW_UINT16 wFormat : {TWFF_TIFF, TWFF_PNG}) {
            SCOPED_TRACE(std::string(c.pszDocument) + (wFormat == TWFF_TIFF ? " TIFF" : " PNG"));
            Ready(c.pszDocument);
            const CPixels expected = DecodeWithTool(SampleDocument(c.pszDocument), 0);
            const fs::path file = Target(wFormat == TWFF_TIFF ? "page.tif" : "page.png");
            ASSERT_EQ(SetUpFileXfer(file, wFormat), TWRC_SUCCESS);
            EXPECT_EQ(CurrentFileFormat(), wFormat);
            ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr), TWRC_XFERDONE);
            if (wFormat == TWFF_TIFF) {
                const TiffRead r = ReadTiff(file);
                EXPECT_EQ(r.wCompression, c.nBits == 1 ? COMPRESSION_CCITTFAX4 : COMPRESSION_NONE);
                EXPECT_NEAR(r.fXResolution, c.dDpi, 0.01);
                EXPECT_NEAR(r.fYResolution, c.dDpi, 0.01);
                ExpectSamePixels(r.pixels, expected);
            } else {
                const PngRead r = ReadPng(file);
                EXPECT_EQ(r.nXPpm, png_uint_32(std::lround(c.dDpi / 0.0254)));
                EXPECT_EQ(r.nYPpm, r.nXPpm);
                ExpectSamePixels(r.pixels, expected);
            }
            struct stat st { };
            ASSERT_EQ(::stat(file.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0600u);
            TW_PENDINGXFERS twPending{};
            Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &twPending);
            Call(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &twPending);
            TearDownSession();
        }
    }
}

// A format the source does not write is refused, and the setting stays as it was.
TEST_F(FileXferTest, AFormatTheSourceDoesNotWriteIsRefused)
{
    Ready("grey.tif");
    ASSERT_EQ(SetUpFileXfer(Target("page.png"), TWFF_PNG), TWRC_SUCCESS);
    for (const TW_UINT16 wFormat : {TWFF_JFIF, TWFF_PICT, TWFF_TIFFMULTI, TW_UINT16(99)}) {
        EXPECT_EQ(SetUpFileXfer(Target("page.jpg"), wFormat), TWRC_FAILURE);
        EXPECT_EQ(Condition(), TWCC_BADVALUE);
    }
    TW_SETUPFILEXFER twFile{};
    ASSERT_EQ(Call(DG_CONTROL, DAT_SETUPFILEXFER, MSG_GET, &twFile), TWRC_SUCCESS);
    EXPECT_EQ(twFile.Format, TWFF_PNG);
    EXPECT_EQ(std::string(twFile.FileName), Target("page.png").string());
    EXPECT_FALSE(fs::exists(Target("page.jpg")));
    // MSG_RESET brings BMP back, in the capability too.
    ASSERT_EQ(Call(DG_CONTROL, DAT_SETUPFILEXFER, MSG_RESET, &twFile), TWRC_SUCCESS);
    EXPECT_EQ(twFile.Format, TWFF_BMP);
    EXPECT_EQ(CurrentFileFormat(), TWFF_BMP);
}

// A link planted at the name is replaced by the new file; what it pointed to is untouched.
// The default name lies in the user's own runtime folder, and its file is the user's alone.
TEST_F(FileXferTest, ALinkAtTheNameIsReplacedNeverFollowed)
{
    const fs::path runtime = fs::path(m_env.Root()) / "xdg-runtime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    Ready("grey.tif");
    TW_SETUPFILEXFER twFile{};
    ASSERT_EQ(Call(DG_CONTROL, DAT_SETUPFILEXFER, MSG_GETDEFAULT, &twFile), TWRC_SUCCESS);
    const fs::path defaultName = runtime / "korvel" / "Qal.bmp";
    EXPECT_EQ(std::string(twFile.FileName), defaultName.string());
    struct stat st { };
    ASSERT_EQ(::stat((runtime / "korvel").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    const fs::path victim = Target("victim.txt");
    std::ofstream(victim) << "someone else's file";
    fs::create_symlink(victim, defaultName);
    ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr), TWRC_XFERDONE);
    std::ifstream in(victim);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
              "someone else's file");
    ASSERT_EQ(::lstat(defaultName.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 54 + 4 * 256 + 252 * 100);  // the grey page as a BMP
    unsetenv("XDG_RUNTIME_DIR");
}

// A file transfer that fails part-way (the file may not grow beyond 4 KiB) fails, leaves no
// file behind and the page as it was: the retried file transfer, or a native one, delivers the
// whole page.
TEST_F(FileXferTest, AFailedTransferLeavesThePageAsItWas)
{
    for (const char* pszRetry : {"file", "native"}) {
        SCOPED_TRACE(pszRetry);
        Ready("grey.tif");
        const CPixels expected = DecodeWithTool(SampleDocument("grey.tif"), 0);
        const fs::path file = Target("page.bmp");
        ASSERT_EQ(SetUpFileXfer(file, TWFF_BMP), TWRC_SUCCESS);
        fs::remove(file);
        {
            struct rlimit saved { };
            ::getrlimit(RLIMIT_FSIZE, &saved);
            const auto previous = ::signal(SIGXFSZ, SIG_IGN);
            struct rlimit small = saved;
            small.rlim_cur = 4096;
            ::setrlimit(RLIMIT_FSIZE, &small);
            const TW_UINT16 wResult = Call(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr);
            ::setrlimit(RLIMIT_FSIZE, &saved);
            ::signal(SIGXFSZ, previous);
            EXPECT_EQ(wResult, TWRC_FAILURE);
        }
        EXPECT_EQ(Condition(), TWCC_OPERATIONERROR);
        EXPECT_EQ(State(), DS_STATE_6);
        for (const auto& entry : fs::directory_iterator(m_env.Root()))
            EXPECT_EQ(entry.path().filename().string().find("page.bmp"), std::string::npos) << entry.path();
        if (std::string(pszRetry) == "file") {
            ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr), TWRC_XFERDONE);
            std::ifstream in(file, std::ios::binary);
            const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            ASSERT_EQ(bytes.size(), 54u + 4 * 256 + 252 * 100);
            ExpectSamePixels(PixelsFromDib(bytes.data() + 14, bytes.size() - 14, 8, 256, 5905), expected);
        } else {
            TW_HANDLE hDib = nullptr;
            ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &hDib), TWRC_XFERDONE);
            ExpectSamePixels(PixelsFromDib(static_cast<uint8_t*>(hDib), 40 + 4 * 256 + 252 * 100, 8, 256, 5905),
                             expected);
            std::free(hDib);
        }
        TW_PENDINGXFERS twPending{};
        Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &twPending);
        Call(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &twPending);
        TearDownSession();
    }
}

}  // namespace
}  // namespace kv::acqtest
