// Time and peak memory of reading hostile TIFF files: directories of many entries at one
// value block, pages declaring far more pixels than their files hold, and small coded strips
// that announce huge pages.  Each case runs in a fresh process so that its peak resident size
// is its own; the library must refuse each broken structure at its header or read it within
// memory that follows the data, not the announcement.
//
// Prints one line per case and, last, the largest peak above the start of any case.
#include "imaging/DiskFile.h"
#include "imaging/ImageBuffer.h"
#include "imaging/ImageException.h"
#include "imaging/tiff/TiffImageFile.h"
#include "support/tinytiff/TinyTiff.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace kv::imaging;
using kv::test::CTinyTiff;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

long PeakKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string strLine;
    while (std::getline(status, strLine)) {
        if (strLine.rfind("VmHWM:", 0) == 0) {
            return std::strtol(strLine.c_str() + 6, nullptr, 10);
        }
    }
    return -1;
}

void Put(std::vector<uint8_t>& out, uint32_t nValue, int nBytes)
{
    for (int i = 0; i < nBytes; ++i) {
        out.push_back(static_cast<uint8_t>(nValue >> (8 * i)));
    }
}

// A bilevel page whose nEntries private BYTE entries all point at one block of nBlock bytes.
std::vector<uint8_t> OneBlockManyEntries(uint32_t nBlock, uint32_t nEntries)
{
    std::vector<uint8_t> out = {'I', 'I', 42, 0};
    Put(out, 8 + 4 + nBlock, 4);
    Put(out, 0xFF00FFF0, 4);
    out.resize(12 + nBlock, 0x5A);
    struct Entry {
        uint32_t nTag, nType, nCount, nValue;
    };
    std::vector<Entry> entries = {{256, 4, 1, 16}, {257, 4, 1, 2}, {259, 4, 1, 1},
                                  {262, 4, 1, 1},  {273, 4, 1, 8}, {279, 4, 1, 4}};
    for (uint32_t i = 0; i < nEntries; ++i) {
        entries.push_back({40000 + i, 1, nBlock, 12});
    }
    Put(out, static_cast<uint32_t>(entries.size()), 2);
    for (const Entry& e : entries) {
        Put(out, e.nTag, 2);
        Put(out, e.nType, 2);
        Put(out, e.nCount, 4);
        Put(out, e.nValue, 4);
    }
    Put(out, 0, 4);
    return out;
}

// An uncompressed page declaring its size and strips, with almost no data.
std::vector<uint8_t> Declared(uint32_t nWidth, uint32_t nHeight, uint32_t nSamples)
{
    CTinyTiff tiff;
    tiff.Page()
        .Long(256, {nWidth})
        .Long(257, {nHeight})
        .Short(258, std::vector<uint32_t>(nSamples, 8))
        .Short(277, {nSamples})
        .Short(262, {nSamples == 3 ? 2u : 1u})
        .Long(273, {8})
        .Long(279, {nWidth * nHeight * nSamples});
    return tiff.Build();
}

// One Deflate strip of a few hundred bytes announcing a page of nWidth x nHeight grey pixels.
std::vector<uint8_t> SmallDeflateBigPage(uint32_t nWidth, uint32_t nHeight, size_t nDataBytes)
{
    std::vector<uint8_t> raw(nDataBytes, 0x80);
    uLongf nSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> strip(nSize);
    compress2(strip.data(), &nSize, raw.data(), static_cast<uLong>(raw.size()), 9);
    strip.resize(nSize);
    CTinyTiff tiff;
    tiff.Page()
        .Long(256, {nWidth})
        .Long(257, {nHeight})
        .Short(258, {8})
        .Short(259, {8})
        .Short(262, {1})
        .Strips({strip});
    return tiff.Build();
}

// Child: reads the file's first page in 8-row bands and prints what it cost.
int Child(const std::string& strName, const std::string& strPath)
{
    const long nBefore = PeakKilobytes();
    const auto t0 = Clock::now();
    std::string strResult;
    int32_t nRows = 0;
    try {
        CDiskFile file(strPath);
        file.OpenExisting(OpenMode::Read);
        CTiffImageFile image;
        image.SetFileShared(true);
        image.ReadHeader(file);
        file.SetBuffer(kReaderBufferSize);
        ImageBounds bounds;
        image.GetBounds(bounds);
        for (int32_t nTop = 0; nTop < bounds.nBottom; nTop += 8) {
            CImageBuffer band(
                ImageRegion{bounds.nRight, bounds.nBottom, 0, nTop, bounds.nRight, std::min(nTop + 8, bounds.nBottom)});
            image.ReadRegion(band);
            nRows = std::min(nTop + 8, bounds.nBottom);
        }
        strResult = "read " + std::to_string(bounds.nRight) + "x" + std::to_string(bounds.nBottom);
    } catch (const CImageException& e) {
        strResult = "refused " + std::to_string(e.Code());
    } catch (const std::exception& e) {
        strResult = std::string("failed: ") + e.what();
    }
    const double dSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
    const long nAfter = PeakKilobytes();
    std::printf("%-34s %9lld bytes  %-22s rows %6d  %8.1f ms  peak %7ld KiB above start\n", strName.c_str(),
                static_cast<long long>(fs::file_size(strPath)), strResult.c_str(), nRows, dSeconds * 1e3,
                nAfter - nBefore);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--case") == 0) {
        return Child(argv[2], argv[3]);
    }
    const fs::path dir = fs::temp_directory_path() / ("kv_bench_tiff_bounds_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    struct Case {
        const char* szName;
        std::vector<uint8_t> bytes;
    };
    const std::vector<Case> cases = {
        {"12000 entries at one 282 KB block", OneBlockManyEntries(282000, 12000)},
        {"4000 entries at one 70 KB block", OneBlockManyEntries(70000, 4000)},
        {"26000 x 26000 RGB declared", Declared(26000, 26000, 3)},
        {"32767 x 9000 grey declared", Declared(32767, 9000, 1)},
        {"Deflate 300 B strip, 30000 x 8000", SmallDeflateBigPage(30000, 8000, 100000)},
        {"Deflate 230 KB strip, 30000 x 8000", SmallDeflateBigPage(30000, 8000, 240000000)},
    };
    long nWorst = 0;
    for (const Case& c : cases) {
        const fs::path path = dir / "case.tif";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(c.bytes.data()), static_cast<std::streamsize>(c.bytes.size()));
        const std::string strCommand =
            "'" + fs::read_symlink("/proc/self/exe").string() + "' --case '" + c.szName + "' '" + path.string() + "'";
        std::fflush(stdout);
        FILE* pChild = ::popen(strCommand.c_str(), "r");
        char szLine[512];
        while (pChild != nullptr && std::fgets(szLine, sizeof szLine, pChild) != nullptr) {
            std::fputs(szLine, stdout);
            if (const char* p = std::strstr(szLine, "peak ")) {
                nWorst = std::max(nWorst, std::strtol(p + 5, nullptr, 10));
            }
        }
        if (pChild != nullptr) {
            ::pclose(pChild);
        }
    }
    fs::remove_all(dir);
    std::printf("worst peak above start %ld KiB\n", nWorst);
    return 0;
}
