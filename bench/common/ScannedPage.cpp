#include "ScannedPage.h"

#include <algorithm>
#include <cstddef>

namespace kv::bench {

std::vector<uint8_t> MakeScannedPage(int nWidth, int nHeight, int nComponents)
{
    std::vector<uint8_t> page(static_cast<size_t>(nWidth) * nHeight * nComponents);
    uint32_t nState = 12345;
    for (int y = 0; y < nHeight; ++y) {
        for (int x = 0; x < nWidth; ++x) {
            nState = nState * 1103515245u + 12345u;
            const int nNoise = static_cast<int>((nState >> 16) & 7) - 4;
            int rgb[3] = {245, 244, 240};
            const bool bPhoto = x > nWidth / 8 && x < nWidth / 2 && y > nHeight / 3 && y < nHeight / 2;
            const int nLine = y % 60;
            if (bPhoto) {
                rgb[0] = (x * 3 + y) % 256;
                rgb[1] = (y * 2) % 256;
                rgb[2] = 255 - (x + 2 * y) % 256;
                for (int& v : rgb)
                    v = v * 3 / 4 + static_cast<int>((nState >> 20) & 31);
            } else if (y > 300 && nLine > 20 && nLine < 44 && x > 200 && x < nWidth - 200 &&
                       ((x / 9 + y / 13) % 4 != 0) && ((x * 7 + nLine * 3) % 23 < 7)) {
                rgb[0] = rgb[1] = rgb[2] = 30;
            } else if (y < 200 && x < 600) {
                rgb[0] = 200;
                rgb[1] = 40;
                rgb[2] = 60;
            }
            for (int c = 0; c < nComponents; ++c) {
                const int v = nComponents == 1 ? (rgb[0] * 3 + rgb[1] * 6 + rgb[2]) / 10 : rgb[c];
                page[(static_cast<size_t>(y) * nWidth + x) * nComponents + c] =
                    static_cast<uint8_t>(std::clamp(v + nNoise, 0, 255));
            }
        }
    }
    return page;
}

}  // namespace kv::bench
