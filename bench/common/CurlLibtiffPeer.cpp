#include "bench/common/CurlLibtiffPeer.h"

#include "bench/common/MixedDocument.h"

#include <tiffio.h>

#include <chrono>
#include <stdexcept>
#include <string>

namespace kv::bench {

double FetchAndDecodeWithPeer(unsigned short nPort, const std::filesystem::path& work,
                              const std::function<void(const CPeerPage&)>& fnPage)
{
    const std::filesystem::path download = work / "peer.tif";
    const auto tStart = std::chrono::steady_clock::now();
    RunQuiet("curl -s -o " + download.string() + " ftp://001:1001@127.0.0.1:" + std::to_string(nPort) + "/" +
             kMixedDocument);
    TIFF* pTiff = TIFFOpen(download.c_str(), "r");
    if (pTiff == nullptr)
        throw std::runtime_error("libtiff cannot open the download");
    std::vector<uint8_t> rows;
    do {
        CPeerPage page{0, 0, 0, 1, 1, rows};
        TIFFGetField(pTiff, TIFFTAG_IMAGEWIDTH, &page.nWidth);
        TIFFGetField(pTiff, TIFFTAG_IMAGELENGTH, &page.nHeight);
        TIFFGetField(pTiff, TIFFTAG_PHOTOMETRIC, &page.nPhotometric);
        TIFFGetFieldDefaulted(pTiff, TIFFTAG_BITSPERSAMPLE, &page.nBits);
        TIFFGetFieldDefaulted(pTiff, TIFFTAG_SAMPLESPERPIXEL, &page.nSamples);
        if (page.nPhotometric == PHOTOMETRIC_YCBCR)
            TIFFSetField(pTiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        const tmsize_t nStrip = TIFFStripSize(pTiff);
        const uint32_t nStrips = TIFFNumberOfStrips(pTiff);
        rows.resize(size_t(nStrip) * nStrips);
        for (uint32_t s = 0; s < nStrips; ++s)
            if (TIFFReadEncodedStrip(pTiff, s, rows.data() + size_t(s) * size_t(nStrip), nStrip) < 0) {
                TIFFClose(pTiff);
                throw std::runtime_error("libtiff cannot decode a strip");
            }
        fnPage(page);
    } while (TIFFReadDirectory(pTiff));
    TIFFClose(pTiff);
    const double dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - tStart).count();
    std::filesystem::remove(download);
    return dSeconds;
}

}  // namespace kv::bench
