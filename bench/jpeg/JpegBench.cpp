// Decoding throughput of the library's JPEG image class against libjpeg-turbo (decoding to
// RGB or grey in memory, accurate integer IDCT as Debian's default build does), on an A4 page
// at 300 dpi (2480 x 3508) in 4:2:0, 4:2:2 and 4:4:4 colour and in grey; and the peak heap in use while the
// colour page is decoded band by band, for the page and for one twice as tall.
//
// Ratio lines (our throughput / libjpeg's, medians of alternating runs) for 4:4:4, 4:2:2,
// 4:2:0 and grey; the last line, "ratio jpeg_decode_vs_libjpeg R", is the smaller of the
// 4:2:0 and grey ratios.
#include "bench/common/ScannedPage.h"
#include "imaging/ImageBuffer.h"
#include "imaging/MemoryFile.h"
#include "imaging/jpeg/JpegImageFile.h"

#include <jpeglib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <new>
#include <vector>

// ---- heap accounting ------------------------------------------------------------------------

namespace {
// Sum of the requested sizes of counted live blocks, leaving out the 16-byte header that Allocate
// adds to each.
std::atomic<size_t> g_nLive{0};
std::atomic<size_t> g_nPeak{0};
// On only while PeakWhileDecoding runs its decode, so making pages, encoding and the timed runs
// leave the counters alone.
bool g_bCounting = false;

// Each block starts with a 16-byte header that holds its requested size, so Release can subtract
// the right amount without being told. A request for 100 bytes takes 116 from malloc and returns
// the address 16 bytes in; the shift of 16 keeps malloc's alignment up to that size.
void* Allocate(size_t n)
{
    void* p = std::malloc(n + 16);
    if (p == nullptr)
        throw std::bad_alloc();
    *static_cast<size_t*>(p) = n;
    if (g_bCounting) {
        const size_t nLive = g_nLive += n;
        size_t nPeak = g_nPeak.load();
        // A failed exchange reloads nPeak, so the loop ends once this total is stored or an equal
        // or higher peak is already there.
        while (nLive > nPeak && !g_nPeak.compare_exchange_weak(nPeak, nLive)) { }
    }
    return static_cast<char*>(p) + 16;
}

void Release(void* p) noexcept
{
    if (p == nullptr)
        return;
    char* pBlock = static_cast<char*>(p) - 16;
    // A block allocated before counting began may be freed during it. Subtracting at most the live
    // total keeps the unsigned counter from wrapping: with 100 live, freeing an old 500-byte block
    // leaves 0.
    if (g_bCounting)
        g_nLive -= std::min(g_nLive.load(), *reinterpret_cast<size_t*>(pBlock));
    std::free(pBlock);
}
}  // namespace

// These replacements serve the whole program and belong together: a block from Allocate must go
// back through Release, because the default delete would get an address 16 bytes past the start of
// the malloc block. Memory taken by calling malloc directly is not counted.
void* operator new(size_t n)
{
    return Allocate(n);
}
void* operator new[](size_t n)
{
    return Allocate(n);
}
void* operator new(size_t n, const std::nothrow_t&) noexcept
{
    // Allocate reports failure by throwing, which must not leave a noexcept function, or the
    // program would terminate.
    try {
        return Allocate(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept
{
    try {
        return Allocate(n);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept
{
    Release(p);
}
void operator delete[](void* p) noexcept
{
    Release(p);
}
// The size argument is not needed, as the header already holds it.
void operator delete(void* p, size_t) noexcept
{
    Release(p);
}
void operator delete[](void* p, size_t) noexcept
{
    Release(p);
}

namespace {

using namespace kv::imaging;

// nH x nV: the luminance sampling factors of a colour page (2 x 2 is 4:2:0).
std::vector<uint8_t> Encode(const std::vector<uint8_t>& page, int nWidth, int nHeight, int nComponents, int nH = 2,
                            int nV = 2)
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    // The error manager must be in place before the create call, which may already report through
    // it. Its standard handler ends the process on a fatal error, so the calls below need no
    // checks.
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* pOut = nullptr;
    unsigned long nOut = 0;
    // With a null pOut the library allocates the output with malloc, enlarges it as needed and
    // leaves it to the caller to free.
    jpeg_mem_dest(&cinfo, &pOut, &nOut);
    cinfo.image_width = static_cast<JDIMENSION>(nWidth);
    cinfo.image_height = static_cast<JDIMENSION>(nHeight);
    cinfo.input_components = nComponents;
    cinfo.in_color_space = nComponents == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on in_color_space and overwrite earlier settings, so this comes after
    // the colour space and before the quality and sampling factors.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 85, TRUE);
    // The chroma components keep their default factors of 1 x 1, so luminance 2 x 1 gives 4:2:2
    // and 1 x 1 gives 4:4:4.
    if (nComponents == 3) {
        cinfo.comp_info[0].h_samp_factor = nH;
        cinfo.comp_info[0].v_samp_factor = nV;
    }
    jpeg_start_compress(&cinfo, TRUE);
    const size_t nRow = static_cast<size_t>(nWidth) * nComponents;
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(page.data()) + cinfo.next_scanline * nRow;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<uint8_t> stream(pOut, pOut + nOut);
    // Must be free and not delete: the buffer has no size header for Release to step back to.
    std::free(pOut);
    return stream;
}

// Our decode, band by band (16 rows) into one reused buffer; answers a checksum.
uint64_t DecodeOurs(std::vector<uint8_t>& stream)
{
    CMemoryFile file;
    file.Attach(stream.data(), stream.size());
    CJpegImageFile image(kDpi72, kDpi72);
    image.ReadHeader(file);
    ImageBounds bounds;
    image.GetBounds(bounds);
    const int32_t nBand = image.BandHeight();
    uint64_t nSum = 0;
    CImageBuffer buffer({bounds.nRight, bounds.nBottom, 0, 0, bounds.nRight, nBand});
    for (int32_t nTop = 0; nTop < bounds.nBottom; nTop += nBand) {
        buffer.SetRegion({bounds.nRight, bounds.nBottom, 0, nTop, bounds.nRight, nTop + nBand});
        image.ReadRegion(buffer);
        // One byte from each band makes the result depend on the decoded pixels. The sum is not
        // compared with libjpeg's.
        nSum += buffer.Pixels()[static_cast<size_t>(buffer.GetFormat().nRowBytes) / 2];
    }
    return nSum;
}

uint64_t DecodeLibjpeg(const std::vector<uint8_t>& stream)
{
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, stream.data(), static_cast<unsigned long>(stream.size()));
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    const size_t nRow = static_cast<size_t>(cinfo.output_width) * cinfo.output_components;
    // Room for 16 rows, overwritten by each read, so libjpeg too decodes without holding the whole
    // page.
    std::vector<uint8_t> rows(nRow * 16);
    uint64_t nSum = 0;
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW pointers[16];
        for (int i = 0; i < 16; ++i)
            pointers[i] = rows.data() + i * nRow;
        // May return fewer than 16 rows, so the loop follows output_scanline and not a fixed step.
        const JDIMENSION n = jpeg_read_scanlines(&cinfo, pointers, 16);
        nSum += n > 0 ? rows[nRow / 2] : 0;
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return nSum;
}

// CPU time of this thread: on a shared machine it counts only the time the decode ran.
double ThreadSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Takes a copy, so sorting leaves the caller's order alone. The list must not be empty; an even
// count gives the upper middle value, the third of four.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

template <typename F>
double Seconds(F&& decode)
{
    const double t0 = ThreadSeconds();
    // The volatile store keeps the compiler from dropping a decode whose result is otherwise
    // unused.
    volatile uint64_t nSink = decode();
    (void)nSink;
    return ThreadSeconds() - t0;
}

// The counters are cleared before counting starts, and the stream was allocated earlier, so the
// peak covers what the decode itself allocates, including its band buffer.
size_t PeakWhileDecoding(std::vector<uint8_t>& stream)
{
    g_nLive = 0;
    g_nPeak = 0;
    g_bCounting = true;
    DecodeOurs(stream);
    g_bCounting = false;
    return g_nPeak;
}

}  // namespace

int main(int argc, char** argv)
{
    // Text that is not a number becomes 0 and is raised to 1, so Median gets at least one value.
    const int nRuns = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    constexpr int kWidth = 2480;
    constexpr int kHeight = 3508;
    const std::vector<uint8_t> colourPage = kv::bench::MakeScannedPage(kWidth, kHeight, 3);
    std::vector<uint8_t> colour = Encode(colourPage, kWidth, kHeight, 3);
    std::vector<uint8_t> colour422 = Encode(colourPage, kWidth, kHeight, 3, 2, 1);
    std::vector<uint8_t> colour444 = Encode(colourPage, kWidth, kHeight, 3, 1, 1);
    std::vector<uint8_t> grey = Encode(kv::bench::MakeScannedPage(kWidth, kHeight, 1), kWidth, kHeight, 1);
    // Same width and twice the rows: memory that grows with page height shows up as a gap between
    // the two peaks.
    std::vector<uint8_t> tall = Encode(kv::bench::MakeScannedPage(kWidth, 2 * kHeight, 3), kWidth, 2 * kHeight, 3);
    std::printf(
        "pages: %d x %d, colour 4:2:0 %zu bytes, 4:2:2 %zu bytes, 4:4:4 %zu bytes, grey %zu bytes (quality 85)\n",
        kWidth, kHeight, colour.size(), colour422.size(), colour444.size(), grey.size());

    const double dPixels = double(kWidth) * kHeight / 1e6;
    struct Kind {
        const char* pszName;
        std::vector<uint8_t>* pStream;
        double dRatio;
    };
    // The order matters: the last ratio line picks 4:2:0 and grey by their indexes, 2 and 3.
    Kind kinds[] = {
        {"colour444", &colour444, 0}, {"colour422", &colour422, 0}, {"colour420", &colour, 0}, {"grey", &grey, 0}};
    for (Kind& kind : kinds) {
        // Alternating runs, the median of each.
        std::vector<double> ours, theirs;
        for (int i = 0; i < nRuns; ++i) {
            ours.push_back(Seconds([&] { return DecodeOurs(*kind.pStream); }));
            theirs.push_back(Seconds([&] { return DecodeLibjpeg(*kind.pStream); }));
        }
        const double dOurs = Median(ours), dTheirs = Median(theirs);
        // Both decode the same pixels, so the inverted time ratio is the throughput ratio: 40 ms
        // against libjpeg's 60 ms gives 1.50, and above 1 ours is faster.
        kind.dRatio = dTheirs / dOurs;
        std::printf("%-9s ours %7.1f ms (%6.1f Mpixel/s)   libjpeg-turbo %7.1f ms (%6.1f Mpixel/s)   ratio %.2f\n",
                    kind.pszName, dOurs * 1e3, dPixels / dOurs, dTheirs * 1e3, dPixels / dTheirs, kind.dRatio);
    }
    const size_t nPeak = PeakWhileDecoding(colour);
    const size_t nPeakTall = PeakWhileDecoding(tall);
    std::printf("peak heap while decoding the colour page band by band: %zu bytes (page of %d rows), %zu bytes (page "
                "of %d rows)\n",
                nPeak, kHeight, nPeakTall, 2 * kHeight);
    for (const Kind& kind : kinds)
        std::printf("ratio jpeg_decode_vs_libjpeg %s %.2f\n", kind.pszName, kind.dRatio);
    // Last: the smaller of colour 4:2:0 and grey.
    std::printf("ratio jpeg_decode_vs_libjpeg %.2f\n", std::min(kinds[2].dRatio, kinds[3].dRatio));
    return 0;
}
