// The acquisition benchmarks' peer: curl downloads the mixed document from the simulated
// scanner, libtiff decodes every strip of every page into memory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

namespace kv::bench {

// One page as libtiff decoded it: the strips' rows one after the other (JPEG pages as RGB).
struct CPeerPage {
    uint32_t nWidth = 0;
    uint32_t nHeight = 0;
    uint16_t nPhotometric = 0;
    uint16_t nBits = 1;
    uint16_t nSamples = 1;
    std::vector<uint8_t>& rows;  // the callback may change them
};

// Fetches the mixed document of mailbox 001 on 127.0.0.1:nPort into work/ with curl and hands
// every decoded page to fnPage; the download is removed afterwards. Answers the seconds from
// the download's start to fnPage's end on the last page. Throws std::runtime_error when curl
// or libtiff fail.
double FetchAndDecodeWithPeer(unsigned short nPort, const std::filesystem::path& work,
                              const std::function<void(const CPeerPage&)>& fnPage);

}  // namespace kv::bench
