// Fuzz target: the fax decoder over a raw strip.  The first two bytes choose the row width,
// the fill order and the coding (one-dimensional Group 3, two-dimensional Group 3, Group 4);
// the fast decoder must give exactly the reference decoder's rows.
#include "imaging/fax/FaxDecoder.h"
#include "imaging/fax/FaxLookup.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace kv::imaging;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    if (nSize < 2) {
        return 0;
    }
    const int32_t nWidth = 1 + ((pData[0] | (pData[1] & 0x1F) << 8) % 5000);
    const int32_t nFillOrder = (pData[1] & 0x80) != 0 ? 2 : 1;
    const FaxCoding codings[] = {FaxCoding::Group3OneD, FaxCoding::Group3TwoD, FaxCoding::Group4, FaxCoding::Group4};
    const FaxCoding eCoding = codings[(pData[1] >> 5) & 3];
    pData += 2;
    nSize -= 2;
    // A copy of exactly the strip's bytes, so reading past them is caught.
    std::vector<uint8_t> strip(pData, pData + nSize);
    CFaxDecoder fast;
    CFaxDecoder reference;
    fast.Init(strip.data(), strip.size(), nFillOrder, eCoding, nWidth);
    reference.Init(strip.data(), strip.size(), nFillOrder, eCoding, nWidth);
    const size_t nRowBytes = (static_cast<size_t>(nWidth) + 7) / 8;
    std::vector<uint8_t> a(nRowBytes);
    std::vector<uint8_t> b(nRowBytes);
    for (int nRow = 0; nRow < 256; ++nRow) {
        const int64_t nFast = fast.DecodeRow(a.data(), nWidth);
        const int64_t nReference = reference.DecodeRowReference(b.data(), nWidth);
        if (nFast != nReference || a != b) {
            std::abort();
        }
    }
    fast.Finish();
    reference.Finish();
    return 0;
}
