// Undoing horizontal differencing (Predictor 2) gives the rows back for every number of
// samples per pixel, row length and way of cutting the rows into pieces.
#include "imaging/tiff/TiffStripDecoder.h"

#include "CodedStrips.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace kv::imaging;

TEST(HorizontalDifferencingTest, UndoneInAnyPiecesGivesTheRowsBack)
{
    std::mt19937 random(17);
    for (size_t nSamples = 1; nSamples <= 5; ++nSamples) {
        for (size_t nPixels : {1, 2, 5, 6, 16, 17, 100, 2480}) {
            const size_t nRowBytes = nPixels * nSamples;
            std::vector<uint8_t> rows(nRowBytes * 5);
            for (uint8_t& n : rows) {
                n = static_cast<uint8_t>(random());
            }
            const std::vector<uint8_t> differenced = kv::test::Difference(rows, nRowBytes, nSamples);
            for (int nCuts = 0; nCuts < 6; ++nCuts) {
                std::vector<uint8_t> undone = differenced;
                // Cut anywhere, as a short or partly read strip ends: in a pixel, in a row.
                size_t nFrom = 0;
                while (nFrom < undone.size()) {
                    const size_t nTo = nCuts == 0 ? undone.size()
                                                  : std::min(undone.size(), nFrom + 1 + random() % (3 * nRowBytes / 2));
                    UndoHorizontalDifferencing(undone.data(), nRowBytes, nSamples, nFrom, nTo);
                    nFrom = nTo;
                }
                ASSERT_EQ(undone, rows) << nSamples << " samples, " << nPixels << " pixels, cuts " << nCuts;
            }
        }
    }
}
