// Fuzz target: the fast LZW decoder over a raw strip, asked for its bytes in pieces whose
// sizes the first byte chooses; it must give exactly the reference decoder's bytes, and
// after a restart on the same strip exactly the same again.
#include "imaging/tiff/LzwDecoder.h"
#include "imaging/tiff/LzwReferenceDecoder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace kv::imaging;

namespace {

// Each strip is read this far at most (its codes can give some 2700 bytes per input byte).
constexpr size_t kMaxOut = size_t{1} << 20;

std::vector<uint8_t> DecodeAll(CStripDecoder& decoder, size_t nPiece)
{
    std::vector<uint8_t> out;
    while (out.size() < kMaxOut) {
        const size_t nAt = out.size();
        out.resize(nAt + nPiece);
        const size_t nGot = decoder.Decode(out.data() + nAt, nPiece);
        out.resize(nAt + nGot);
        if (nGot < nPiece) {
            break;
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    if (nSize < 1) {
        return 0;
    }
    constexpr size_t kPieces[] = {1, 3, 8, 9, 255, 4096, 65536, kMaxOut};
    const size_t nPiece = kPieces[pData[0] % 8];
    // A copy of exactly the strip's bytes, so reading past them is caught.
    const std::vector<uint8_t> strip(pData + 1, pData + nSize);
    CLzwReferenceDecoder reference(strip.data(), strip.size());
    CLzwDecoder fast(strip.data(), strip.size());
    const std::vector<uint8_t> expected = DecodeAll(reference, kMaxOut);
    std::vector<uint8_t> got = DecodeAll(fast, nPiece);
    got.resize(std::min(got.size(), kMaxOut));
    if (got != expected) {
        std::abort();
    }
    fast.Restart(strip.data(), strip.size());
    if (DecodeAll(fast, kMaxOut) != expected) {
        std::abort();
    }
    return 0;
}
