// Decoding speed of our TIFF reader against libtiff on the same files, read the same way:
// whole rows, top to bottom, into one page buffer in memory.  Group 3 fax pages (1728 x 2200
// and A4 at 300 dpi), Group 4 text pages (A4 at 300 dpi and 1728 wide), uncompressed
// bilevel and RGB pages, and A4 RGB pages in LZW and Deflate (plain, with horizontal
// differencing, and in strips of 64 rows).  Also reports the peak memory of decoding
// 1728 x 20000 Group 3 and Group 4 pages and a Group 3 page of the widest side the model holds
// in 8-row bands (each in a fresh process).
//
// Prints its figures and, last, the ratio lines (our throughput over libtiff's).
#include "imaging/DiskFile.h"
#include "imaging/ImageBuffer.h"
#include "imaging/fax/FaxLookup.h"
#include "imaging/tiff/TiffImageFile.h"

#include "JpegPages.h"

#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using namespace kv::imaging;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct Page {
    int32_t nWidth;
    int32_t nHeight;
    int32_t nSamples;    // 1: bilevel, 3: RGB
    // Read just when nSamples is 1; an RGB page ignores it.
    bool bText = false;  // bilevel: lines of glyphs instead of random runs
};

// Printed text: lines of glyphs 24 rows high from a fixed set of 64 random 16 x 24 shapes,
// the way a scanned letter looks to a two-dimensional coder.
class CTextRows {
public:
    // The seed is fixed, so the 64 shapes are the same in each object and each run, whatever the
    // width. In a glyph row the highest bit is the leftmost pixel.
    explicit CTextRows(int32_t nWidth) : m_nWidth(nWidth)
    {
        std::mt19937 random(7);
        for (auto& glyph : m_glyphs) {
            // Strokes: a few vertical and horizontal bars, as letters have.
            for (int n = 0; n < 3; ++n) {
                // At most 11, so the two-pixel bar 0xC000 >> x ends at column 12 at the furthest
                // and loses no pixel off the right edge.
                const uint32_t x = random() % 12;
                // At most 19, so the second row of the horizontal bar, y + 1, stays inside the 24
                // rows of the glyph.
                const uint32_t y = random() % 20;
                for (uint32_t r = 2; r < 22; ++r) {
                    // Each row of the bar is drawn or left out by a coin toss, which gives ragged
                    // vertical strokes and more changes from row to row for the coder.
                    glyph[r] |= random() % 2 == 0 ? 0 : static_cast<uint16_t>(0xC000u >> x);
                }
                // Twelve pixels starting at column 0 to 3. The next row then takes over all bits
                // of this one, vertical pieces included, so the bar is two rows thick.
                glyph[y] |= static_cast<uint16_t>(0xFFF0u >> (random() % 4));
                glyph[y + 1] |= glyph[y];
            }
        }
    }
    // The result depends on y and the width alone, so rows could be asked for in any order. The
    // row must already have (m_nWidth + 7) / 8 bytes; it is cleared here, not resized.
    void Fill(std::vector<uint8_t>& row, int32_t y, std::mt19937& random) const
    {
        std::fill(row.begin(), row.end(), 0);
        const int32_t nLine = y / 36;
        const int32_t nInLine = y % 36;
        if (nInLine >= 24 || nLine % 9 == 8) {
            return;  // space between lines, and between paragraphs
        }
        (void)random;
        // Cells are 18 pixels apart, 16 for the glyph and 2 of gap, with a margin of 120 on both
        // sides. At width 1728 the last nChar is 81: its cell starts at 1578 and ends before 1594,
        // below the limit of 1608.
        for (int32_t nChar = 0; 120 + nChar * 18 + 16 < m_nWidth - 120; ++nChar) {
            // A multiplicative hash of line and column, wrapping modulo 2^32. It must not depend
            // on nInLine: all 24 rows of a character have to pick the same glyph, or the text
            // would break up into noise.
            const uint32_t nSeed = static_cast<uint32_t>(nLine * 131 + nChar * 7919) * 2654435761u;
            // The top five bits decide on a space: 6 of their 32 values (0, 6, 12, 18, 24, 30)
            // give one. The glyph index below uses bits 20 to 25, apart from these.
            if ((nSeed >> 27) % 6 == 0) {
                continue;  // word space
            }
            const uint16_t nBits = m_glyphs[(nSeed >> 20) % 64][static_cast<size_t>(nInLine)];
            const int32_t x0 = 120 + nChar * 18;
            for (int32_t b = 0; b < 16; ++b) {
                if ((nBits >> (15 - b)) & 1) {
                    // Pixels are packed with the leftmost in the highest bit. Pixel 138, where the
                    // second cell starts, is byte 17, mask 0x80 >> 2 = 0x20.
                    row[static_cast<size_t>((x0 + b) / 8)] |= static_cast<uint8_t>(0x80 >> ((x0 + b) % 8));
                }
            }
        }
    }

private:
    int32_t m_nWidth;
    std::array<std::array<uint16_t, 24>, 64> m_glyphs{};
};

// Text-like fax content: mostly white, short black runs in clusters, some blank lines.
void FillFaxRow(std::vector<uint8_t>& row, int32_t nWidth, std::mt19937& random)
{
    std::fill(row.begin(), row.end(), 0);
    // One row in four on average stays white. The generator has still moved on by one step, so a
    // row's content depends on all the rows made before it.
    if (random() % 4 == 0) {
        return;
    }
    int32_t x = static_cast<int32_t>(random() % 200);
    while (x < nWidth) {
        const int32_t nBlack = 1 + static_cast<int32_t>(random() % 9);
        // The run is clipped at the page edge, which also keeps the byte index inside the row.
        for (int32_t i = x; i < std::min(nWidth, x + nBlack); ++i) {
            row[static_cast<size_t>(i / 8)] |= static_cast<uint8_t>(0x80 >> (i % 8));
        }
        // The extra 1 guarantees a white pixel between runs, so two black runs never merge. Gaps
        // are 1 to 25 pixels, or 1 to 400 about one time in eight.
        x += nBlack + 1 + static_cast<int32_t>(random() % (random() % 8 == 0 ? 400 : 25));
    }
}

// Writes one test page from fixed seeds, so repeated runs of the program decode the same pixels.
// With nRowsPerStrip 0 libtiff chooses the strip height. A file that can't be created ends the
// program, since nothing later could be measured.
void WritePage(const std::string& strPath, const Page& page, uint16_t nCompression, uint32_t nRowsPerStrip = 0,
               uint16_t nPredictor = PREDICTOR_NONE)
{
    TIFF* pTiff = TIFFOpen(strPath.c_str(), "w");
    if (pTiff == nullptr) {
        std::fprintf(stderr, "cannot write %s\n", strPath.c_str());
        std::exit(1);
    }
    TIFFSetField(pTiff, TIFFTAG_IMAGEWIDTH, page.nWidth);
    TIFFSetField(pTiff, TIFFTAG_IMAGELENGTH, page.nHeight);
    TIFFSetField(pTiff, TIFFTAG_BITSPERSAMPLE, page.nSamples == 1 ? 1 : 8);
    TIFFSetField(pTiff, TIFFTAG_SAMPLESPERPIXEL, page.nSamples);
    // With WhiteIsZero a set bit is black, which is how FillFaxRow and CTextRows draw.
    TIFFSetField(pTiff, TIFFTAG_PHOTOMETRIC, page.nSamples == 1 ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_RGB);
    TIFFSetField(pTiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // The compression has to be set before the Group 3 options and the predictor: libtiff knows
    // those tags only once the codec they belong to is chosen.
    TIFFSetField(pTiff, TIFFTAG_COMPRESSION, nCompression);
    if (nCompression == COMPRESSION_CCITTFAX3) {
        // Fill bits make each end-of-line code finish on a byte boundary. The two-dimensional
        // option is not set, so the rows are coded one-dimensionally.
        TIFFSetField(pTiff, TIFFTAG_GROUP3OPTIONS, GROUP3OPT_FILLBITS);
    }
    if (nPredictor != PREDICTOR_NONE) {
        TIFFSetField(pTiff, TIFFTAG_PREDICTOR, nPredictor);
    }
    const CTextRows text(page.nWidth);
    // The default strip size is worked out from the row size and the codec, so this must follow
    // the width, bits, samples and compression.
    TIFFSetField(pTiff, TIFFTAG_ROWSPERSTRIP, nRowsPerStrip != 0 ? nRowsPerStrip : TIFFDefaultStripSize(pTiff, 0));
    std::mt19937 random(42);
    // Bilevel rows are rounded up to whole bytes: 1728 pixels take 216 bytes, while an RGB row of
    // 2480 pixels takes 7440.
    const auto nRowBytes = static_cast<size_t>(page.nSamples == 1 ? (page.nWidth + 7) / 8 : page.nWidth * 3);
    std::vector<uint8_t> row(nRowBytes);
    for (int32_t y = 0; y < page.nHeight; ++y) {
        if (page.nSamples == 1 && page.bText) {
            text.Fill(row, y, random);
        } else if (page.nSamples == 1) {
            FillFaxRow(row, page.nWidth, random);
        } else {
            for (size_t i = 0; i < row.size(); ++i) {
                // A ramp that wraps at 256, with noise in the low four bits. The same channel of
                // the next pixel is 21 higher before wrapping and noise, so differencing has a
                // regular pattern to work on while the noise keeps the data from collapsing to
                // almost nothing.
                row[i] = static_cast<uint8_t>((i * 7 + static_cast<size_t>(y) * 13) ^ (random() & 0x0F));
            }
        }
        // Rows must go out in order for the compressed forms. With the horizontal predictor
        // libtiff differences the caller's row in place, so the buffer can't be reused as pixels
        // afterwards; the loop refills it completely for each row.
        TIFFWriteScanline(pTiff, row.data(), static_cast<uint32_t>(y), 0);
    }
    // Closing flushes the last strip and writes the directory, without which the file couldn't be
    // read.
    TIFFClose(pTiff);
}

// A Group 3 page 32767 pixels wide (the widest the model holds) and 2000 rows high in one
// strip, each row a short black run: a whole strip of decoded rows would take 8 MB, a band
// of 8 rows 32 KB.
void WriteWidePage(const std::string& strPath)
{
    TIFF* pTiff = TIFFOpen(strPath.c_str(), "w");
    constexpr uint32_t kWidth = kv::imaging::kMaxModelSide;
    constexpr uint32_t kHeight = 2000;
    TIFFSetField(pTiff, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(pTiff, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(pTiff, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(pTiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(pTiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(pTiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
    // The strip height equals the page height, which forces the single strip.
    TIFFSetField(pTiff, TIFFTAG_ROWSPERSTRIP, kHeight);
    // (32767 + 7) / 8 gives 4096 bytes; the last bit of the row is padding.
    std::vector<uint8_t> row((kWidth + 7) / 8, 0);
    // Pixels 800 to 803 are black. None of the calls below alters the row, so one buffer serves
    // the whole page.
    row[100] = 0xF0;
    for (uint32_t y = 0; y < kHeight; ++y) {
        TIFFWriteScanline(pTiff, row.data(), y, 0);
    }
    TIFFClose(pTiff);
}

// Ours: full-width bands of 8 rows through ReadRegion, copied into the page buffer.
double DecodeOurs(const std::string& strPath, std::vector<uint8_t>& pageBuffer)
{
    const auto t0 = Clock::now();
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
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// libtiff: every scanline in order into the page buffer.
double DecodeLibtiff(const std::string& strPath, std::vector<uint8_t>& pageBuffer)
{
    const auto t0 = Clock::now();
    TIFF* pTiff = TIFFOpen(strPath.c_str(), "r");
    uint32_t nHeight = 0;
    TIFFGetField(pTiff, TIFFTAG_IMAGELENGTH, &nHeight);
    const auto nScan = static_cast<size_t>(TIFFScanlineSize(pTiff));
    pageBuffer.resize(nScan * nHeight);
    for (uint32_t y = 0; y < nHeight; ++y) {
        // Ascending order matters for speed: in a compressed strip libtiff can only decode
        // forward, and stepping back would restart the strip.
        TIFFReadScanline(pTiff, pageBuffer.data() + nScan * y, y, 0);
    }
    TIFFClose(pTiff);
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Best times in seconds, of whole decodes including the opening of the file.
struct Timing {
    double dOurs;
    double dLibtiff;
};

// Best of several interleaved runs; checks that both decoders agree.
Timing Measure(const std::string& strName, const std::string& strPath, const Page& page, int nRuns)
{
    std::vector<uint8_t> ours;
    std::vector<uint8_t> theirs;
    double dOurs = 1e9;
    double dLibtiff = 1e9;
    for (int i = 0; i < nRuns; ++i) {
        // Taking turns spreads slow phases of the machine over both readers, and the minimum then
        // drops the disturbed runs.
        dLibtiff = std::min(dLibtiff, DecodeLibtiff(strPath, theirs));
        dOurs = std::min(dOurs, DecodeOurs(strPath, ours));
    }
    // The library's bilevel sense is 0 for black; the file is WhiteIsZero.
    if (page.nSamples == 1) {
        // This runs after the timing, so it doesn't count against our reader. Padding bits would
        // be flipped too, but the bilevel widths measured, 1728 and 2480, fill whole bytes.
        for (uint8_t& n : ours) {
            n = static_cast<uint8_t>(~n);
        }
    }
    // Compares length as well as content, for the buffers left by the last run.
    const bool bSame = ours == theirs;
    // An A4 page is 2480 x 3508 = 8.70 Mpx; decoded in 10 ms it would show as 870 Mpx/s.
    const double dMegapixels = static_cast<double>(page.nWidth) * page.nHeight / 1e6;
    std::printf("%-28s %5dx%-5d  ours %8.3f ms (%7.1f Mpx/s)  libtiff %8.3f ms (%7.1f Mpx/s)  %s\n", strName.c_str(),
                page.nWidth, page.nHeight, dOurs * 1e3, dMegapixels / dOurs, dLibtiff * 1e3, dMegapixels / dLibtiff,
                bSame ? "identical" : "DIFFERENT");
    if (!bSame) {
        std::exit(1);
    }
    return {dOurs, dLibtiff};
}

// Reads the kernel's high-water mark of resident memory, in KiB, or -1 if the line isn't found.
// The mark doesn't fall when memory is freed, which is why each peak is measured in a process of
// its own.
long PeakKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string strLine;
    while (std::getline(status, strLine)) {
        if (strLine.rfind("VmHWM:", 0) == 0) {
            // Skips the six characters of the label; strtol passes over the blanks and stops at
            // the unit.
            return std::strtol(strLine.c_str() + 6, nullptr, 10);
        }
    }
    return -1;
}

// Child mode: decode the file in 8-row bands, discarding the rows; print peak memory.
int PeakMemoryChild(const std::string& strPath)
{
    const long nBefore = PeakKilobytes();
    CDiskFile file(strPath);
    file.OpenExisting(OpenMode::Read);
    CTiffImageFile image;
    image.SetFileShared(true);
    image.ReadHeader(file);
    file.SetBuffer(kReaderBufferSize);
    ImageBounds bounds;
    image.GetBounds(bounds);
    uint64_t nChecksum = 0;
    for (int32_t nTop = 0; nTop < bounds.nBottom; nTop += 8) {
        CImageBuffer band(
            ImageRegion{bounds.nRight, bounds.nBottom, 0, nTop, bounds.nRight, std::min(nTop + 8, bounds.nBottom)});
        image.ReadRegion(band);
        nChecksum += band.Pixels()[0];
    }
    const long nAfter = PeakKilobytes();
    std::printf("peak memory decoding %dx%d %s in 8-row bands: %ld KiB process peak, %ld KiB above start (strip %d "
                "rows, checksum %llu)\n",
                bounds.nRight, bounds.nBottom, image.Compression() == 4 ? "G4" : "G3", nAfter, nAfter - nBefore,
                image.RowsPerStrip(), static_cast<unsigned long long>(nChecksum));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    TIFFSetWarningHandler(nullptr);
    if (argc == 3 && std::strcmp(argv[1], "--peak-memory") == 0) {
        return PeakMemoryChild(argv[2]);
    }
    const int nRuns = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const fs::path dir = fs::temp_directory_path() / ("kv_bench_imaging_" + std::to_string(::getpid()));
    fs::create_directories(dir);

    const Page fax{1728, 2200, 1};
    const Page a4Bilevel{2480, 3508, 1};
    const Page a4Rgb{2480, 3508, 3};
    const Page tall{1728, 20000, 1};
    WritePage((dir / "fax_g3.tif").string(), fax, COMPRESSION_CCITTFAX3);
    WritePage((dir / "a4_g3.tif").string(), a4Bilevel, COMPRESSION_CCITTFAX3);
    WritePage((dir / "a4_bilevel.tif").string(), a4Bilevel, COMPRESSION_NONE);
    WritePage((dir / "a4_rgb.tif").string(), a4Rgb, COMPRESSION_NONE);
    WritePage((dir / "a4_rgb_lzw.tif").string(), a4Rgb, COMPRESSION_LZW);
    WritePage((dir / "a4_rgb_lzw2.tif").string(), a4Rgb, COMPRESSION_LZW, 0, PREDICTOR_HORIZONTAL);
    WritePage((dir / "a4_rgb_zip.tif").string(), a4Rgb, COMPRESSION_ADOBE_DEFLATE);
    WritePage((dir / "a4_rgb_zip2.tif").string(), a4Rgb, COMPRESSION_ADOBE_DEFLATE, 0, PREDICTOR_HORIZONTAL);
    // Strips of 64 rows, taller than a band: each strip is asked for in pieces.
    WritePage((dir / "a4_rgb_lzw_tall.tif").string(), a4Rgb, COMPRESSION_LZW, 64);
    WritePage((dir / "a4_rgb_zip_tall.tif").string(), a4Rgb, COMPRESSION_ADOBE_DEFLATE, 64);
    WritePage((dir / "tall_g3.tif").string(), tall, COMPRESSION_CCITTFAX3);
    WritePage((dir / "tall_g3_one_strip.tif").string(), tall, COMPRESSION_CCITTFAX3,
              static_cast<uint32_t>(tall.nHeight));
    const Page faxText{1728, 2200, 1, true};
    const Page a4Text{2480, 3508, 1, true};
    const Page tallText{1728, 20000, 1, true};
    const Page shortText{1728, 2000, 1, true};
    WritePage((dir / "fax_g4.tif").string(), faxText, COMPRESSION_CCITTFAX4);
    WritePage((dir / "a4_g4.tif").string(), a4Text, COMPRESSION_CCITTFAX4);
    WritePage((dir / "tall_g4.tif").string(), tallText, COMPRESSION_CCITTFAX4, 8);
    WritePage((dir / "tall_g4_one_strip.tif").string(), tallText, COMPRESSION_CCITTFAX4,
              static_cast<uint32_t>(tallText.nHeight));
    WritePage((dir / "short_g4_one_strip.tif").string(), shortText, COMPRESSION_CCITTFAX4,
              static_cast<uint32_t>(shortText.nHeight));
    WriteWidePage((dir / "wide_g3.tif").string());

    const Timing g3Fax = Measure("g3 fax 204x196", (dir / "fax_g3.tif").string(), fax, nRuns);
    const Timing g3A4 = Measure("g3 A4 300 dpi", (dir / "a4_g3.tif").string(), a4Bilevel, nRuns);
    const Timing g4Fax = Measure("g4 fax text 204x196", (dir / "fax_g4.tif").string(), faxText, nRuns);
    const Timing g4A4 = Measure("g4 A4 text 300 dpi", (dir / "a4_g4.tif").string(), a4Text, nRuns);
    const Timing rawBilevel = Measure("raw bilevel A4 300 dpi", (dir / "a4_bilevel.tif").string(), a4Bilevel, nRuns);
    const Timing rawRgb = Measure("raw RGB A4 300 dpi", (dir / "a4_rgb.tif").string(), a4Rgb, nRuns);
    const Timing lzwRgb = Measure("LZW RGB A4 300 dpi", (dir / "a4_rgb_lzw.tif").string(), a4Rgb, nRuns);
    const Timing lzw2Rgb = Measure("LZW+predictor RGB A4", (dir / "a4_rgb_lzw2.tif").string(), a4Rgb, nRuns);
    const Timing zipRgb = Measure("Deflate RGB A4 300 dpi", (dir / "a4_rgb_zip.tif").string(), a4Rgb, nRuns);
    const Timing zip2Rgb = Measure("Deflate+predictor RGB A4", (dir / "a4_rgb_zip2.tif").string(), a4Rgb, nRuns);
    const Timing lzwTall = Measure("LZW RGB A4 64-row strips", (dir / "a4_rgb_lzw_tall.tif").string(), a4Rgb, nRuns);
    const Timing zipTall =
        Measure("Deflate RGB A4 64-row strips", (dir / "a4_rgb_zip_tall.tif").string(), a4Rgb, nRuns);

    const double dJpegPage = RunJpegPageBench(dir.string(), nRuns);

    std::fflush(stdout);
    for (const char* szName : {"tall_g3.tif", "tall_g3_one_strip.tif", "short_g4_one_strip.tif", "tall_g4.tif",
                               "tall_g4_one_strip.tif", "wide_g3.tif"}) {
        const std::string strCommand =
            "'" + fs::read_symlink("/proc/self/exe").string() + "' --peak-memory '" + (dir / szName).string() + "'";
        if (std::system(strCommand.c_str()) != 0) {
            std::printf("peak memory run failed\n");
        }
    }
    if (std::getenv("KV_BENCH_KEEP") == nullptr) {
        fs::remove_all(dir);
    } else {
        std::printf("files kept in %s\n", dir.string().c_str());
    }

    // Ratios of throughput (libtiff time over ours), each page class weighted by its time.
    const double dG3 = (g3Fax.dLibtiff + g3A4.dLibtiff) / (g3Fax.dOurs + g3A4.dOurs);
    const double dRaw = (rawBilevel.dLibtiff + rawRgb.dLibtiff) / (rawBilevel.dOurs + rawRgb.dOurs);
    std::printf("g3 per page: fax %.2f, A4 %.2f; raw per page: bilevel %.2f, RGB %.2f\n", g3Fax.dLibtiff / g3Fax.dOurs,
                g3A4.dLibtiff / g3A4.dOurs, rawBilevel.dLibtiff / rawBilevel.dOurs, rawRgb.dLibtiff / rawRgb.dOurs);
    const double dG4 = (g4Fax.dLibtiff + g4A4.dLibtiff) / (g4Fax.dOurs + g4A4.dOurs);
    std::printf("g4 per page: fax %.2f, A4 %.2f\n", g4Fax.dLibtiff / g4Fax.dOurs, g4A4.dLibtiff / g4A4.dOurs);
    const double dLzw = (lzwRgb.dLibtiff + lzw2Rgb.dLibtiff) / (lzwRgb.dOurs + lzw2Rgb.dOurs);
    const double dDeflate = (zipRgb.dLibtiff + zip2Rgb.dLibtiff) / (zipRgb.dOurs + zip2Rgb.dOurs);
    std::printf("LZW per page: plain %.2f, predictor %.2f; Deflate per page: plain %.2f, predictor %.2f\n",
                lzwRgb.dLibtiff / lzwRgb.dOurs, lzw2Rgb.dLibtiff / lzw2Rgb.dOurs, zipRgb.dLibtiff / zipRgb.dOurs,
                zip2Rgb.dLibtiff / zip2Rgb.dOurs);
    // Both sides inflate a strip read whole with libdeflate and one read in pieces (ours a band
    // at a time, libtiff a scanline at a time) with zlib.
    std::printf("64-row strips (read in pieces) per page: LZW %.2f, Deflate %.2f\n", lzwTall.dLibtiff / lzwTall.dOurs,
                zipTall.dLibtiff / zipTall.dOurs);
    std::printf("ratio deflate_decode_vs_libtiff %.2f\n", dDeflate);
    std::printf("ratio lzw_decode_vs_libtiff %.2f\n", dLzw);
    std::printf("ratio g3_decode_vs_libtiff %.2f\n", dG3);
    std::printf("ratio g4_decode_vs_libtiff %.2f\n", dG4);
    std::printf("ratio raw_bilevel_read_vs_libtiff %.2f\n", rawBilevel.dLibtiff / rawBilevel.dOurs);
    std::printf("ratio tiff_raw_read_vs_libtiff %.2f\n", dRaw);
    std::printf("ratio tiff_jpeg_page_vs_libtiff %.2f\n", dJpegPage);
    return 0;
}
