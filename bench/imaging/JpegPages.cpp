#include "JpegPages.h"

#include "bench/common/ScannedPage.h"
#include "imaging/DiskFile.h"
#include "imaging/ImageBuffer.h"
#include "imaging/tiff/TiffImageFile.h"

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

using namespace kv::imaging;

namespace {

constexpr int kWidth = 2480;
constexpr int kHeight = 3508;

// YCbCr JPEG with the tables in JPEGTables, as scanners store colour pages.  Strips of 8
// rows need vertical sampling 1, so that form is 4:2:2; the others are 4:2:0.
void WriteJpegPage(const std::string& strPath, const std::vector<uint8_t>& page, int nWidth, int nHeight,
                   uint32_t nRowsPerStrip, uint16_t nVertical)
{
    TIFF* pTiff = TIFFOpen(strPath.c_str(), "w");
    if (pTiff == nullptr) {
        std::fprintf(stderr, "cannot write %s\n", strPath.c_str());
        std::exit(1);
    }
    TIFFSetField(pTiff, TIFFTAG_IMAGEWIDTH, nWidth);
    TIFFSetField(pTiff, TIFFTAG_IMAGELENGTH, nHeight);
    TIFFSetField(pTiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(pTiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(pTiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(pTiff, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
    TIFFSetField(pTiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
    TIFFSetField(pTiff, TIFFTAG_YCBCRSUBSAMPLING, 2, nVertical);
    TIFFSetField(pTiff, TIFFTAG_JPEGQUALITY, 85);
    TIFFSetField(pTiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    TIFFSetField(pTiff, TIFFTAG_ROWSPERSTRIP, nRowsPerStrip);
    TIFFSetField(pTiff, TIFFTAG_XRESOLUTION, 300.0);
    TIFFSetField(pTiff, TIFFTAG_YRESOLUTION, 300.0);
    TIFFSetField(pTiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    const size_t nRowBytes = static_cast<size_t>(nWidth) * 3;
    for (uint32_t nStrip = 0; nStrip * nRowsPerStrip < static_cast<uint32_t>(nHeight); ++nStrip) {
        const uint32_t nRows =
            std::min<uint32_t>(nRowsPerStrip, static_cast<uint32_t>(nHeight) - nStrip * nRowsPerStrip);
        TIFFWriteEncodedStrip(pTiff, nStrip, const_cast<uint8_t*>(page.data()) + nStrip * nRowsPerStrip * nRowBytes,
                              static_cast<tmsize_t>(nRows * nRowBytes));
    }
    TIFFClose(pTiff);
}

// A smooth colour photograph (slow waves of colour, faint noise): few coefficients per block,
// as the colour pages of a scanned document's photographs have, where the scanned page above
// has many.
std::vector<uint8_t> MakeSmoothPage(int nWidth, int nHeight)
{
    std::vector<uint8_t> page(static_cast<size_t>(nWidth) * static_cast<size_t>(nHeight) * 3);
    uint32_t nState = 777;
    for (int y = 0; y < nHeight; ++y)
        for (int x = 0; x < nWidth; ++x) {
            nState = nState * 1103515245u + 12345u;
            const double dNoise = static_cast<double>((nState >> 16) & 3) - 1.5;
            const double adValue[3] = {128 + 100 * std::sin(x / 97.0 + y / 151.0),
                                       128 + 90 * std::cos(x / 61.0 - y / 113.0), 128 + 80 * std::sin((x + y) / 173.0)};
            for (int c = 0; c < 3; ++c)
                page[(static_cast<size_t>(y) * static_cast<size_t>(nWidth) + static_cast<size_t>(x)) * 3 +
                     static_cast<size_t>(c)] = static_cast<uint8_t>(std::clamp(adValue[c] + dNoise, 0.0, 255.0));
        }
    return page;
}

double ThreadSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Ours: full-width bands of 8 rows through ReadRegion, as the page import reads them.
double DecodeOurs(const std::string& strPath, std::vector<uint8_t>& pageBuffer)
{
    const double t0 = ThreadSeconds();
    CDiskFile file(strPath);
    file.OpenExisting(OpenMode::Read);
    CTiffImageFile image;
    image.SetFileShared(true);
    image.ReadHeader(file);
    file.SetBuffer(kReaderBufferSize);
    ImageBounds bounds;
    ImageFormat format;
    image.GetBounds(bounds);
    image.GetFormat(format);
    const auto nRowBytes = static_cast<size_t>(format.nRowBytes);
    pageBuffer.resize(nRowBytes * static_cast<size_t>(bounds.nBottom));
    CImageBuffer band(ImageRegion{bounds.nRight, bounds.nBottom, 0, 0, bounds.nRight, 8});
    for (int32_t nTop = 0; nTop < bounds.nBottom; nTop += 8) {
        const int32_t nBottom = std::min(nTop + 8, bounds.nBottom);
        band.SetRegion(ImageRegion{bounds.nRight, bounds.nBottom, 0, nTop, bounds.nRight, nBottom});
        image.ReadRegion(band);
        std::memcpy(pageBuffer.data() + nRowBytes * static_cast<size_t>(nTop), band.Pixels(),
                    nRowBytes * static_cast<size_t>(nBottom - nTop));
    }
    return ThreadSeconds() - t0;
}

// libtiff with libjpeg converting to RGB: every scanline in order into the page buffer.
double DecodeLibtiff(const std::string& strPath, std::vector<uint8_t>& pageBuffer)
{
    const double t0 = ThreadSeconds();
    TIFF* pTiff = TIFFOpen(strPath.c_str(), "r");
    TIFFSetField(pTiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    uint32_t nHeight = 0;
    TIFFGetField(pTiff, TIFFTAG_IMAGELENGTH, &nHeight);
    const auto nScan = static_cast<size_t>(TIFFScanlineSize(pTiff));
    pageBuffer.resize(nScan * nHeight);
    for (uint32_t y = 0; y < nHeight; ++y)
        TIFFReadScanline(pTiff, pageBuffer.data() + nScan * y, y, 0);
    TIFFClose(pTiff);
    return ThreadSeconds() - t0;
}

// Largest difference of two RGB pages (the decoders up-sample chroma differently).
int MaxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    if (a.size() != b.size())
        return 256;
    int nMax = 0;
    for (size_t i = 0; i < a.size(); ++i)
        nMax = std::max(nMax, std::abs(int{a[i]} - int{b[i]}));
    return nMax;
}

}  // namespace

double RunJpegPageBench(const std::string& strFolder, int nRuns)
{
    const std::vector<uint8_t> page = kv::bench::MakeScannedPage(kWidth, kHeight, 3);
    struct Form {
        const char* pszName;
        uint32_t nRows;
        uint16_t nVertical;
    };
    const Form forms[] = {{"8-row strips (4:2:2)", 8, 1},
                          {"16-row strips (4:2:0)", 16, 2},
                          {"one strip (4:2:0)", static_cast<uint32_t>(kHeight), 2}};
    double dSmallest = 1e9;
    std::vector<uint8_t> ours, theirs;
    for (const Form& form : forms) {
        const std::string strPath = strFolder + "/jpeg_page_" + std::to_string(form.nRows) + ".tif";
        WriteJpegPage(strPath, page, kWidth, kHeight, form.nRows, form.nVertical);
        double dOurs = 1e9, dLibtiff = 1e9;
        for (int i = 0; i < nRuns; ++i) {
            dLibtiff = std::min(dLibtiff, DecodeLibtiff(strPath, theirs));
            dOurs = std::min(dOurs, DecodeOurs(strPath, ours));
        }
        const double dRatio = dLibtiff / dOurs;
        dSmallest = std::min(dSmallest, dRatio);
        std::printf("jpeg page %-22s %dx%d  ours %8.3f ms  libtiff %8.3f ms  ratio %.2f  (max difference %d)\n",
                    form.pszName, kWidth, kHeight, dOurs * 1e3, dLibtiff * 1e3, dRatio, MaxDifference(ours, theirs));
    }
    // Reported beside them, not part of the smallest: a smooth photograph the size of the
    // acquisition benchmark's colour pages, in the 288-row strips its writer uses.
    constexpr int kPhotoWidth = 1200;
    constexpr int kPhotoHeight = 1600;
    const std::string strPhoto = strFolder + "/jpeg_photo.tif";
    WriteJpegPage(strPhoto, MakeSmoothPage(kPhotoWidth, kPhotoHeight), kPhotoWidth, kPhotoHeight, 288, 2);
    double dOurs = 1e9, dLibtiff = 1e9;
    for (int i = 0; i < 3 * nRuns; ++i) {
        dLibtiff = std::min(dLibtiff, DecodeLibtiff(strPhoto, theirs));
        dOurs = std::min(dOurs, DecodeOurs(strPhoto, ours));
    }
    std::printf(
        "jpeg photo 288-row strips (4:2:0)  %dx%d  ours %8.3f ms  libtiff %8.3f ms  ratio %.2f  (max difference %d)\n",
        kPhotoWidth, kPhotoHeight, dOurs * 1e3, dLibtiff * 1e3, dLibtiff / dOurs, MaxDifference(ours, theirs));
    return dSmallest;
}
