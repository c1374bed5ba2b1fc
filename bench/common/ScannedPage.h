// The synthetic scanned page the image benchmarks decode: white paper, lines of dark "text"
// strokes, a photograph-like block with gradients and texture, a coloured logo band.
#pragma once

#include <cstdint>
#include <vector>

namespace kv::bench {

// nComponents 3: interleaved RGB; 1: its grey. The same seed gives the same page every run.
std::vector<uint8_t> MakeScannedPage(int nWidth, int nHeight, int nComponents);

}  // namespace kv::bench
