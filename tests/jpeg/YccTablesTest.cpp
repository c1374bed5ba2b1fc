/*
 * Checks the colour conversion from YCbCr to RGB and the routines that put rows of samples into
 * pixel order. Known colours and the fixed-point formulas pin down the plane conversion and its
 * lookup tables, and the plane conversion then serves as the reference for the interleaved one.
 * The row routines are compared with plain index arithmetic, at widths that include odd ones, and
 * guard bytes show writes past the end. Which kernels run can depend on the processor and on an
 * environment variable, so one test checks that setting.
 */
#include "imaging/jpeg/YccTables.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>

namespace kv::jpeg {
namespace {

struct YccCase {
    uint8_t y, cb, cr;
    std::array<uint8_t, 3> rgb;
    bool bInverted;
};

class YccConversion : public ::testing::TestWithParam<YccCase> { };

TEST_P(YccConversion, ConvertsPlanesInPlace)
{
    const YccCase& c = GetParam();
    // Both samples of a plane are equal, so one expected colour serves for both. The conversion
    // works in place: afterwards y holds red, cb green and cr blue.
    uint8_t y[2] = {c.y, c.y}, cb[2] = {c.cb, c.cb}, cr[2] = {c.cr, c.cr};
    if (c.bInverted)
        YccToRgbPlanesInverted(y, cb, cr, 2);
    else
        YccToRgbPlanes(y, cb, cr, 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(y[i], c.rgb[0]);
        EXPECT_EQ(cb[i], c.rgb[1]);
        EXPECT_EQ(cr[i], c.rgb[2]);
    }
}

// For Y 255, Cb 128, Cr 255 the red entry is 178, and 433 is clamped to 255. The two green entries
// add up to 32768 - 5943854 = -5911086, which shifted right by 16 is -91, giving 164. The inverted
// case expects the complement, 255 - 128 = 127.
INSTANTIATE_TEST_SUITE_P(Vectors, YccConversion,
                         ::testing::Values(YccCase{128, 128, 128, {128, 128, 128}, false},
                                           YccCase{255, 128, 128, {255, 255, 255}, false},
                                           YccCase{0, 128, 128, {0, 0, 0}, false},
                                           YccCase{255, 128, 255, {255, 164, 255}, false},  // R clamps
                                           YccCase{0, 255, 0, {0, 48, 225}, false},
                                           YccCase{128, 128, 128, {127, 127, 127}, true}));

TEST(YccTables, TablesHoldTheFixedPointFormulas)
{
    // Built by the compiler: nothing to acquire, nothing freed at process exit.
    static_assert(kYccTables.crToR[0] == (0 - 11728128) >> 16);
    static_assert(kYccTables.cbToB[255] == (116130 * 255 - 14831872) >> 16);
    // The green entries stay unshifted, since they are added before the shift by 16. The rounding
    // half of 32768 is in the Cb table alone: 22554 * 128 + 32768 = 2919680, but 46802 * 128 =
    // 5990656. A half in both would round twice.
    static_assert(kYccTables.cbToG[10] == 2919680 - 22554 * 10);
    static_assert(kYccTables.crToG[200] == 5990656 - 46802 * 200);
    for (int32_t i = 0; i < 256; ++i) {
        EXPECT_EQ(kYccTables.crToR[i], (91882 * i - 11728128) >> 16);
        EXPECT_EQ(kYccTables.cbToB[i], (116130 * i - 14831872) >> 16);
    }
}

}  // namespace
}  // namespace kv::jpeg

namespace kv::jpeg {
namespace {

TEST(YccTables, InterleavedConversionEqualsThePlaneConversion)
{
    // Every Cb and Cr with a spread of Y, in rows of odd and chunk-sized lengths.
    std::vector<uint8_t> y, cb, cr;
    for (int nCb = 0; nCb < 256; ++nCb)
        for (int nCr = 0; nCr < 256; ++nCr) {
            y.push_back(static_cast<uint8_t>((nCb * 7 + nCr * 13) & 255));
            cb.push_back(static_cast<uint8_t>(nCb));
            cr.push_back(static_cast<uint8_t>(nCr));
        }
    // The first length covers all 65536 pairs of Cb and Cr. The shorter ones use the start of the
    // same data, where Cb is 0, and test how a row's end is handled.
    for (int32_t n : {65536, 37, 24, 16, 13, 8, 5}) {
        std::vector<uint8_t> out(static_cast<size_t>(n) * 3);
        YccToRgbInterleaved(y.data(), cb.data(), cr.data(), out.data(), n);
        // The plane conversion overwrites its input, so it works on copies and leaves the source
        // planes intact for the next length.
        std::vector<uint8_t> p0(y.begin(), y.begin() + n), p1(cb.begin(), cb.begin() + n),
            p2(cr.begin(), cr.begin() + n);
        YccToRgbPlanes(p0.data(), p1.data(), p2.data(), n);
        for (int32_t i = 0; i < n; ++i) {
            ASSERT_EQ(out[3 * i], p0[i]) << i;
            ASSERT_EQ(out[3 * i + 1], p1[i]) << i;
            ASSERT_EQ(out[3 * i + 2], p2[i]) << i;
        }
    }
}

}  // namespace
}  // namespace kv::jpeg

#include "imaging/jpeg/JpegVectorise.h"

#include <cstdlib>

namespace kv::jpeg {
namespace {

// The test program runs twice: as built, and with KV_IMAGING_BASELINE set so that every
// fast-path equality test also covers the baseline kernels.
TEST(Kernels, TheEnvironmentSettingSelectsTheBaseline)
{
    // An empty value, or one that starts with 0, counts as not set. In that case nothing is
    // asserted, because the answer depends on the processor.
    const char* pszBaseline = std::getenv("KV_IMAGING_BASELINE");
    if (pszBaseline != nullptr && *pszBaseline != '\0' && *pszBaseline != '0')
        EXPECT_FALSE(JpegUseAvx2());
    else
        std::printf("[kernels] %s\n", JpegUseAvx2() ? "AVX2" : "baseline (no AVX2 on this processor)");
}

}  // namespace
}  // namespace kv::jpeg

namespace kv::jpeg {
namespace {

TEST(Interleave, RgbRowsOfEveryMcuWidthAreInterleavedUnchanged)
{
    for (int32_t n : {16, 13, 8, 5, 1}) {
        constexpr int32_t kRows = 3;
        const size_t nStride = 16;
        std::vector<uint8_t> planes[3];
        for (int c = 0; c < 3; ++c)
            for (size_t i = 0; i < nStride * kRows; ++i)
                planes[c].push_back(static_cast<uint8_t>(i * 7 + c * 91));
        // Each output row has 5 spare bytes filled with 0xEE. For n = 16 the row takes 48 of 53
        // bytes, and the check below looks at index 52, the last spare byte of the first row.
        std::vector<uint8_t> out(static_cast<size_t>(3 * n + 5) * kRows, 0xEE);
        const size_t nOutStride = static_cast<size_t>(3 * n + 5);
        InterleaveRows(planes[0].data(), planes[1].data(), planes[2].data(), nStride, out.data(), nOutStride, kRows, n);
        for (int32_t r = 0; r < kRows; ++r)
            for (int32_t x = 0; x < n; ++x)
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(out[r * nOutStride + 3 * x + c], planes[c][r * nStride + x]) << n << " " << r << " " << x;
        EXPECT_EQ(out[nOutStride - 1], 0xEE);  // nothing written past the row
    }
}

}  // namespace
}  // namespace kv::jpeg

namespace kv::jpeg {
namespace {

TEST(Interleave, RgbRowsBecomeBgrForBitmaps)
{
    for (int32_t n : {2480, 37, 16, 15, 1}) {
        std::vector<uint8_t> rgb(static_cast<size_t>(3 * n));
        for (size_t i = 0; i < rgb.size(); ++i)
            rgb[i] = static_cast<uint8_t>(i * 13 + 7);
        // One guard byte follows the row. For n = 1 the input 7, 20, 33 must become 33, 20, 7 with
        // the 0xEE behind it unchanged.
        std::vector<uint8_t> bgr(rgb.size() + 1, 0xEE);
        RgbToBgrRow(rgb.data(), bgr.data(), n);
        for (int32_t x = 0; x < n; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(bgr[3 * x + c], rgb[3 * x + 2 - c]) << n << " " << x;
        EXPECT_EQ(bgr.back(), 0xEE);
    }
}

}  // namespace
}  // namespace kv::jpeg
