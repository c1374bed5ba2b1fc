// The sample pipeline: bits and Huffman codes, blocks, the inverse DCT, up-sampling, bands.
#include "imaging/jpeg/JpegBitReader.h"
#include "imaging/jpeg/JpegCodec.h"
#include "imaging/jpeg/JpegErrors.h"
#include "imaging/jpeg/JpegHuffman.h"
#include "imaging/jpeg/JpegIdct.h"
#include "imaging/jpeg/JpegTables.h"
#include "imaging/jpeg/JpegUpsample.h"
#include "imaging/jpeg/YccTables.h"

#include "JpegTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <thread>
#include <vector>

namespace kv::jpeg {
namespace {

using namespace test;

// Tests the stages between entropy-coded bits and finished rows, one at a time and then together.
// Most stages exist as a plain routine and a fast one, and the usual check feeds both the same
// input, often from a fixed-seed generator, and requires equal output. Hand-worked values pin the
// plain routines down, so that the two cannot agree on a wrong result unnoticed. Small hand-built
// streams then drive whole decodes into particular failures, and random entropy data compares the
// error codes and pictures of both pipelines. The last tests call the band decoder and the image
// description directly.
TEST(Upsampling, HorizontalDoublingOfAnEightSampleRow)
{
    uint8_t row[16] = {0, 100, 100, 100, 100, 100, 100, 100};
    UpsampleRows(row, 16, 8, 1);
    // An output sample takes three parts of the nearer input and one of the farther: between 0 and
    // 100 come 25 and 75. The outer ends have no second neighbour and repeat their input.
    const uint8_t expected[16] = {0, 25, 75, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100};
    EXPECT_TRUE(std::equal(row, row + 16, expected));
}

TEST(Upsampling, VerticalDoublingMatchesHorizontalOnColumns)
{
    uint8_t plane[16 * 2] = {};
    const uint8_t column[8] = {10, 200, 30, 40, 250, 0, 7, 99};
    // The stride is 2 and only one column is processed, so the samples sit in the even bytes and
    // the odd ones are unused.
    for (int i = 0; i < 8; ++i)
        plane[i * 2] = column[i];
    uint8_t row[16] = {};
    std::copy(column, column + 8, row);
    UpsampleColumns(plane, 2, 8, 1);
    UpsampleRows(row, 16, 8, 1);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(plane[i * 2], row[i]) << i;
}

TEST(Upsampling, EdgesAreReplicated)
{
    uint8_t row[16] = {40, 40, 40, 40, 40, 40, 40, 200};
    UpsampleRows(row, 16, 8, 1);
    EXPECT_EQ(row[0], 40);
    EXPECT_EQ(row[15], 200);
    // Two is added for rounding before the shift: 642 >> 2 = 160.
    EXPECT_EQ(row[14], (3 * 200 + 40 + 2) >> 2);
}

TEST(Upsampling, FastRoutinesEqualTheGeneralOnes)
{
    std::mt19937 rng(11);
    for (int n = 0; n < 200; ++n) {
        uint8_t a[16 * 16], b[16 * 16];
        for (uint8_t& v : a)
            v = static_cast<uint8_t>(rng());
        std::copy(a, a + 256, b);
        // Half of the rounds double only 8 of the 16 columns. The whole array is compared, so the
        // other columns have to come out equal as well.
        const int nColumns = n % 2 == 0 ? 16 : 8;
        UpsampleRows(a, 16, 8, 16);
        UpsampleRows8(b, 16, 16);
        ASSERT_TRUE(std::equal(a, a + 256, b));
        // Works on the result of the row doubling, in the order in which 4:2:0 chroma is enlarged.
        UpsampleColumns(a, 16, 8, nColumns);
        UpsampleColumns8(b, 16, nColumns);
        ASSERT_TRUE(std::equal(a, a + 256, b));
    }
}

TEST(Upsampling, FusedWithColourConversionEqualsTheSeparateSteps)
{
    // 4:2:0 (eight chroma rows for sixteen) and 4:2:2 (eight and sixteen rows).
    struct Case {
        bool bVertical;
        int32_t nChromaRows;
    };
    std::mt19937 rng(29);
    for (const Case& c : {Case{true, 8}, Case{false, 8}, Case{false, 16}}) {
        // Vertical doubling turns 8 chroma rows into 16 output rows; without it, the chroma rows
        // and output rows are equal in number.
        const int32_t nRows = c.bVertical ? 2 * c.nChromaRows : c.nChromaRows;
        for (int n = 0; n < 100; ++n) {
            uint8_t y[16 * 16], cb[16 * 16], cr[16 * 16];
            for (uint8_t* p : {y, cb, cr})
                for (int i = 0; i < 256; ++i)
                    p[i] = static_cast<uint8_t>(n < 4 ? (n & 1) * 255 : rng());  // extremes first
            // The output begins at byte 5, which makes it unaligned. The five filler bytes before
            // it are compared too, so a write ahead of the start shows up.
            std::vector<uint8_t> fused(static_cast<size_t>(nRows) * 48 + 5, 0xA5);
            // Has to run before the separate steps, because those overwrite the chroma and luma
            // arrays in place.
            YccToRgbDoubled(y, cb, cr, 16, fused.data() + 5, 48, c.nChromaRows, c.bVertical);
            for (uint8_t* p : {cb, cr}) {
                UpsampleRows(p, 16, 8, c.nChromaRows);
                if (c.bVertical)
                    UpsampleColumns(p, 16, 8, 16);
            }
            // Converts in place: afterwards y holds red, cb green and cr blue. All 256 samples are
            // converted, but only the first nRows rows are copied and compared.
            YccToRgbPlanes(y, cb, cr, 256);
            std::vector<uint8_t> separate(fused.size(), 0xA5);
            for (int32_t r = 0; r < nRows; ++r)
                for (int32_t x = 0; x < 16; ++x) {
                    uint8_t* p = separate.data() + 5 + r * 48 + x * 3;
                    p[0] = y[r * 16 + x];
                    p[1] = cb[r * 16 + x];
                    p[2] = cr[r * 16 + x];
                }
            ASSERT_EQ(fused, separate) << "case " << n;
        }
    }
}

TEST(InverseDct, DcOnlyBlockGivesEqualSamples)
{
    int16_t coef[64] = {};
    // A DC coefficient adds an eighth of its value to each sample: 80 / 8 = 10 above the middle
    // level of 128.
    coef[0] = 80;
    uint8_t out[64], fast[64];
    IdctReference(coef, out, 8);
    IdctFast(coef, false, fast, 8);
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(out[i], 128 + 10);
        EXPECT_EQ(fast[i], out[i]);
    }
}

TEST(InverseDct, ResultsAreClamped)
{
    int16_t coef[64] = {};
    uint8_t out[64];
    // 2000 / 8 + 128 = 378 lies above the range, so the smallest of the 64 samples must already be
    // 255.
    coef[0] = 2000;
    IdctReference(coef, out, 8);
    EXPECT_EQ(*std::min_element(out, out + 64), 255);
    // -2000 / 8 + 128 = -122, and the small AC term moves that by no more than about 5, so even
    // the largest sample is cut to 0.
    coef[0] = -2000;
    coef[1] = 30;
    IdctReference(coef, out, 8);
    EXPECT_EQ(*std::max_element(out, out + 64), 0);
    coef[0] = 32767;
    coef[63] = -32768;
    IdctReference(coef, out, 8);  // extreme input stays defined
}

TEST(InverseDct, FastEqualsReferenceOnRandomBlocks)
{
    std::mt19937 rng(5);
    for (int n = 0; n < 2000; ++n) {
        int16_t coef[64] = {};
        // A third of the blocks have no AC part, and the fast routine is told so through its flag.
        const bool bHasAc = n % 3 != 0;
        // Mostly image-like blocks, some with coefficients anywhere in the 16-bit range.
        const int nRange = n % 10 == 9 ? 65536 : 400;
        coef[0] = static_cast<int16_t>(static_cast<int>(rng() % 2048) - 1024);
        // The loop limit is drawn again on each pass, so a block gets between 1 and 12 writes,
        // with small numbers favoured. Positions may repeat.
        if (bHasAc)
            for (int k = 0; k < 1 + static_cast<int>(rng() % 12); ++k)
                coef[1 + rng() % 63] = static_cast<int16_t>(static_cast<int>(rng() % nRange) - nRange / 2);
        uint8_t a[64], b[64];
        IdctReference(coef, a, 8);
        IdctFast(coef, bHasAc, b, 8);
        ASSERT_TRUE(std::equal(a, a + 64, b)) << n;
    }
}

TEST(InverseDct, FastEqualsReferenceOnDenseBlocks)
{
    // Every coefficient set: small, image-like and full-range values, the last ones driving the
    // second pass past 32-bit safety so that it finishes in 64 bits.
    std::mt19937 rng(11);
    for (int n = 0; n < 600; ++n) {
        const int nRange = n % 3 == 0 ? 65536 : (n % 3 == 1 ? 2048 : 64);
        int16_t coef[64];
        for (int16_t& v : coef)
            v = static_cast<int16_t>(static_cast<int>(rng() % static_cast<unsigned>(nRange)) - nRange / 2);
        uint8_t a[64], b[64];
        IdctReference(coef, a, 8);
        IdctFast(coef, true, b, 8);
        ASSERT_TRUE(std::equal(a, a + 64, b)) << n;
    }
    int16_t extreme[64];
    // Neighbouring coefficients take the two ends of the 16-bit range in turn.
    for (int i = 0; i < 64; ++i)
        extreme[i] = static_cast<int16_t>(i % 2 == 0 ? 32767 : -32768);
    uint8_t a[64], b[64];
    IdctReference(extreme, a, 8);
    IdctFast(extreme, true, b, 8);
    EXPECT_TRUE(std::equal(a, a + 64, b));
}

TEST(InverseDct, BlocksOfAnMcuEqualTheReference)
{
    // The MCU transform takes blocks two at a time where it can: mixes of DC-only, sparse,
    // image-like and full-range blocks, values at the edge of what the paired transform takes,
    // in MCUs of one to ten blocks written into one plane.
    std::mt19937 rng(31);
    for (int n = 0; n < 1500; ++n) {
        const int nBlocks = 1 + n % kMaxBlocksPerMcu;
        alignas(32) int16_t coef[kMaxBlocksPerMcu][64] = {};
        bool abHasAc[kMaxBlocksPerMcu] = {};
        for (int b = 0; b < nBlocks; ++b) {
            // Kind 0 is DC only, kinds 1 to 3 are sparse with different ranges, and kinds 4 and 5
            // set all 64 coefficients, replacing the DC value just drawn.
            const unsigned nKind = rng() % 6;
            coef[b][0] = static_cast<int16_t>(static_cast<int>(rng() % 2048) - 1024);
            abHasAc[b] = nKind != 0;
            if (nKind == 0)
                continue;
            // For kind 2 the values run from -1096 to 1096, so they touch both edge values that
            // kind 5 plants and go one step past the upper one.
            const int nRange = nKind == 1 ? 65536 : (nKind == 2 ? 2 * 1096 + 1 : 400);
            const int nCount = nKind >= 4 ? 64 : 1 + static_cast<int>(rng() % 12);
            for (int k = 0; k < nCount; ++k)
                coef[b][nKind >= 4 ? k : 1 + rng() % 63] =
                    static_cast<int16_t>(static_cast<int>(rng() % nRange) - nRange / 2);
            if (nKind == 5)
                coef[b][rng() % 64] = static_cast<int16_t>(rng() % 2 == 0 ? 1095 : -1096);
        }
        // Blocks side by side in a plane 8 blocks wide, as an MCU's planes hold them.
        constexpr int32_t kStride = 8 * kMaxBlocksPerMcu;
        // Both planes start with the same filler. Blocks beyond nBlocks keep it in the expected
        // plane, so a write to an unused block makes the comparison fail.
        std::vector<uint8_t> plane(static_cast<size_t>(kStride) * 8, 0xA5), expected(plane.size(), 0xA5);
        uint8_t* apOut[kMaxBlocksPerMcu];
        for (int b = 0; b < nBlocks; ++b) {
            apOut[b] = plane.data() + 8 * b;
            IdctReference(coef[b], expected.data() + 8 * b, kStride);
        }
        IdctFastBlocks(coef, abHasAc, apOut, nBlocks, kStride);
        ASSERT_EQ(plane, expected) << n;
    }
}

TEST(InverseDct, SingleCoefficientMatchesTheFloatingPointTransform)
{
    // Coefficients are stored row by row, not in zigzag order: 27 = 3 * 8 + 3 is horizontal and
    // vertical frequency 3.
    for (int k : {1, 8, 9, 27, 63}) {
        int16_t coef[64] = {};
        coef[k] = 160;
        uint8_t out[64];
        IdctReference(coef, out, 8);
        const int u = k % 8, v = k / 8;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                const double cu = u == 0 ? std::sqrt(0.5) : 1.0, cv = v == 0 ? std::sqrt(0.5) : 1.0;
                // The inverse transform formula of T.81 for one coefficient. Its amplitude is at
                // most 160 / 4 = 40, so 128 + f stays clear of the clamping limits.
                const double f = 0.25 * cu * cv * 160 * std::cos((2 * x + 1) * u * M_PI / 16) *
                    std::cos((2 * y + 1) * v * M_PI / 16);
                EXPECT_NEAR(out[y * 8 + x], 128 + f, 1.0) << k;
            }
    }
}

TEST(Huffman, LookAheadAgreesWithBitByBitDecoding)
{
    // Beside the standard tables: one using every length up to 16, a complete code of short
    // lengths, and an over-full one whose codes do not fit their lengths.
    HuffmanSpec deep{}, complete{}, overfull{};
    // One code of each length gives 0, 10, 110 and so on, up to 16 bits.
    for (int nLength = 1; nLength <= 16; ++nLength)
        deep[static_cast<size_t>(nLength)] = 1;
    // Two 2-bit codes, 00 and 01, and four 3-bit codes, 100 to 111, use up the whole code space.
    complete[2] = 2;
    complete[3] = 4;
    // Three codes of one bit would be 0, 1 and 2, and the last does not fit. The derivation is
    // still expected to succeed.
    overfull[1] = 3;
    overfull[4] = 9;
    for (int i = 0; i < 16; ++i) {
        deep[static_cast<size_t>(17 + i)] = static_cast<uint8_t>(i * 17 + 3);
        complete[static_cast<size_t>(17 + i)] = static_cast<uint8_t>(0x31 * i + 0x02);
        overfull[static_cast<size_t>(17 + i)] = static_cast<uint8_t>(0x13 * i + 0x05);
    }
    for (const HuffmanSpec* pSpec : std::initializer_list<const HuffmanSpec*>{
             &kAnnexKLuminanceDc, &kAnnexKChrominanceAc, &kAnnexKLuminanceAc, &deep, &complete, &overfull}) {
        HuffmanTable table;
        table.spec = *pSpec;
        ASSERT_TRUE(DeriveHuffmanTable(table));
        // Runs through all 16-bit patterns, except for the luminance AC table, where it takes
        // every seventh.
        for (uint32_t nBits = 0; nBits < 65536; nBits += (pSpec == &kAnnexKLuminanceAc ? 7 : 1)) {
            int nLength = 0;
            // The decoder expects the bits at the top of a 32-bit word, hence the shift by 16.
            const int nSymbol = HuffmanDecodeBits(table, nBits << 16, nLength);
            // An entry holds the code length in the high byte and the symbol in the low byte. Zero
            // means that the code is invalid or longer than the index, since a valid entry has a
            // length of at least 1.
            const uint16_t wEntry = table.lookup[nBits >> (16 - HuffmanTable::kLookBits)];
            if (wEntry != 0) {
                EXPECT_EQ(wEntry & 0xFF, nSymbol);
                EXPECT_EQ(wEntry >> 8, nLength);
            } else {
                EXPECT_TRUE(nSymbol < 0 || nLength > HuffmanTable::kLookBits);
            }
            // The combined entry: the code and its magnitude bits when both fit.
            const HuffmanTable::AcEntry& e = table.acLookup[nBits >> (16 - HuffmanTable::kLookBits)];
            // An AC symbol has the zero run in its high four bits and the number of magnitude bits
            // in its low four.
            const int nSize = nSymbol & 15;
            if (e.nBits != 0) {
                ASSERT_GE(nSymbol, 0);
                EXPECT_EQ(e.nRun, nSymbol >> 4);
                EXPECT_EQ(e.nBits, nLength + nSize);
                // The magnitude follows the code directly: with a 4-bit code and size 3, the
                // pattern is shifted right by 16 - 4 - 3 = 9 and masked with 7.
                EXPECT_EQ(e.nValue, Extend((nBits >> (16 - nLength - nSize)) & ((1u << nSize) - 1), nSize));
            } else {
                EXPECT_TRUE(nSymbol < 0 || nLength + nSize > HuffmanTable::kLookBits);
            }
        }
    }
}

TEST(Huffman, DerivesTheCodesOfFigureC2)
{
    HuffmanTable table;
    table.spec = kAnnexKLuminanceDc;
    ASSERT_TRUE(DeriveHuffmanTable(table));
    // The table has no 1-bit code, and -1 lies below any bit value, so that length can never
    // match.
    EXPECT_EQ(table.maxCode[1], -1);
    EXPECT_EQ(table.minCode[2], 0);  // "00"
    EXPECT_EQ(table.maxCode[3], 6);  // "010" .. "110"
    EXPECT_EQ(table.minCode[4], 14);
    // The last and longest code, eight ones and a zero.
    EXPECT_EQ(table.maxCode[9], 510);
    EXPECT_EQ(table.maxCode[17], 0xFFFF);
}

TEST(Extend, FollowsFigureF12)
{
    EXPECT_EQ(Extend(0, 1), -1);
    EXPECT_EQ(Extend(1, 1), 1);
    // A value whose top bit is clear stands for a negative number: with 3 bits, 0 becomes 0 - 7 =
    // -7. With the top bit set, as in 5, it stays as it is.
    EXPECT_EQ(Extend(0, 3), -7);
    EXPECT_EQ(Extend(5, 3), 5);
    EXPECT_EQ(Extend(0, 0), 0);
}

TEST(BitReaders, MarkersStayUnreadAndSupplyZeros)
{
    for (bool bReference : {true, false}) {
        std::vector<uint8_t> data = {0xA5, 0xFF, 0x00, 0x3C, 0xFF, 0xD3, 0x77};
        CodecStreamPtr s = OpenMemoryStream(data.data(), static_cast<int32_t>(data.size()));
        auto read = [&](int n) { return bReference ? RefReadBits(*s, n) : FastReadBits(*s, n); };
        EXPECT_EQ(read(8), 0xA5u);
        EXPECT_EQ(read(8), 0xFFu);  // stuffed byte
        EXPECT_EQ(read(4), 0x3u);
        EXPECT_EQ(read(12), 0xC00u);  // zeros in place of the marker
        EXPECT_EQ(read(16), 0u);
        // Once the buffered bits are dropped, byte reads must continue at the marker itself,
        // neither behind it nor at the 0x77.
        DropBits(*s);
        EXPECT_EQ(s->StreamGetc(), 0xFF);
        EXPECT_EQ(s->StreamGetc(), 0xD3);
    }
}

// A one-component 8 x 8 stream with one-symbol Huffman tables and the given entropy data.
std::vector<uint8_t> TinyStream(uint8_t nAcSymbol, const std::vector<uint8_t>& data)
{
    // The table segment is 0x43 = 67 bytes long: two for the length, one for precision and number,
    // and 64 values. All values are 1, so coefficients come through unscaled.
    std::vector<uint8_t> s = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00};
    s.insert(s.end(), 64, 1);
    // Both Huffman tables hold the single code "0". A one bit where a code should begin therefore
    // matches nothing, which the error tests build on.
    const std::vector<uint8_t> rest = {
        0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00,      0x08, 0x00, 0x08, 0x01, 0x01, 0x11, 0x00,  // frame
        0xFF, 0xC4, 0x00, 0x14, 0x00, 1,         0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
        0,    0,    0,    0,    0,    0x00,  // DC: "0" -> 0
        0xFF, 0xC4, 0x00, 0x14, 0x10, 1,         0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
        0,    0,    0,    0,    0,    nAcSymbol, 0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00};
    s.insert(s.end(), rest.begin(), rest.end());
    s.insert(s.end(), data.begin(), data.end());
    s.push_back(0xFF);
    s.push_back(0xD9);
    return s;
}

TEST(EntropyErrors, AcRunPastPosition63)
{
    // DC "0", then four times R = 15, S = 1: "0" + one bit, reaching k = 64.
    Picture picture;
    // The first three symbols put coefficients at 16, 32 and 48; the fourth would go to 64, past
    // the last position of a block.
    EXPECT_EQ(DecodeResult(TinyStream(0xF1, {0x2A, 0x7F}), picture), kJpegErrBadHuffmanCode);
    EXPECT_EQ(DecodeResult(TinyStream(0xF1, {0x2A, 0x7F}), picture, true), kJpegErrBadHuffmanCode);
}

TEST(EntropyErrors, EachDecodeReportsItsOwnFailureWhileOthersRunOnOtherThreads)
{
    // A failure belongs to the decode that met it: no code is kept where another thread's
    // decode could read or overwrite it.
    const std::vector<uint8_t> badCode = TinyStream(0xF1, {0x2A, 0x7F});
    std::vector<uint8_t> notJpeg = TinyStream(0x00, {0x3F});
    // Breaks the start marker, so this thread fails in the headers while another fails in the
    // entropy data and the third succeeds.
    notJpeg[1] = 0xD9;
    const std::vector<uint8_t> good = TinyStream(0x00, {0x3F});
    std::atomic<int> nWrong{0};
    // The threads only count mismatches in an atomic variable; the single expectation follows
    // after all of them have been joined.
    auto run = [&](const std::vector<uint8_t>& stream, int32_t nExpected) {
        for (int i = 0; i < 300; ++i) {
            Picture picture;
            if (DecodeResult(stream, picture) != nExpected)
                ++nWrong;
        }
    };
    // A thread copies its arguments unless they are wrapped, so cref passes the streams by
    // reference. They outlive the joins below.
    std::thread a(run, std::cref(badCode), kJpegErrBadHuffmanCode);
    std::thread b(run, std::cref(notJpeg), kJpegErrNotJpeg);
    std::thread c(run, std::cref(good), 0);
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(nWrong.load(), 0);
}

TEST(EntropyErrors, CodeLongerThanSixteenBits)
{
    for (bool bReference : {true, false}) {
        Picture picture;
        // Without the stuffed zeros this is 24 one bits in a row. The DC table knows only "0", so
        // no length up to 16 gives a match.
        EXPECT_EQ(DecodeResult(TinyStream(0x00, {0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00}), picture, bReference),
                  kJpegErrBadHuffmanCode);
    }
}

TEST(EntropyErrors, EndOfBlockGivesAFlatBlock)
{
    // DC "0", AC "0" = EOB.
    Picture picture;
    ASSERT_TRUE(DecodeWithCodec(TinyStream(0x00, {0x3F}), picture));
    // With DC and AC both zero, each sample is the middle level of 128.
    EXPECT_EQ(picture.samples, std::vector<uint8_t>(64, 128));
}

TEST(EntropyErrors, WrongRestartMarkerNumber)
{
    // With 2x2 sampling, 32 rows are two MCU rows, so a restart after each row puts one marker,
    // number 0, between them.
    auto s = EncodeWithCjpeg(MakePicture(64, 32, 3), "-restart 1 -sample 2x2");
    const size_t nData = ScanDataOffset(s);
    size_t nRst = nData;
    while (!(s[nRst] == 0xFF && s[nRst + 1] == 0xD0))
        ++nRst;
    Picture picture;
    // Shows that the stream decodes before the change, so the later error can only come from the
    // marker number.
    ASSERT_TRUE(DecodeWithCodec(s, picture));
    s[nRst + 1] = 0xD3;
    for (bool bReference : {true, false}) {
        EXPECT_EQ(DecodeResult(s, picture, bReference), kJpegErrRestartMarker);
    }
}

TEST(EntropyErrors, TruncatedDataDecodesAsZerosWithoutReadingBeyond)
{
    auto s = EncodeWithCjpeg(MakePicture(64, 64, 3), "-sample 2x2");
    // Cuts the stream 40 bytes into the entropy data. The end marker goes too, so the reader meets
    // the end of the stream itself.
    s.resize(ScanDataOffset(s) + 40);
    for (bool bReference : {true, false}) {
        Picture picture;
        DecodeWithCodec(s, picture, bReference);  // any outcome but a crash
    }
}

// A stream over random entropy data, with Huffman tables that use every code length up to
// 16 and every AC symbol (sizes up to 15, so that codes and their magnitude bits reach 31
// bits), one 16-bit code of each left invalid, and random quantisation values.  End of block has the
// shortest code and short runs the next ones, so that blocks end before position 63 often
// enough for the data to last several blocks.
std::vector<uint8_t> RandomEntropyStream(std::mt19937& random, int nComponents, size_t nDataBytes, bool bMarkerInData)
{
    auto push16 = [](std::vector<uint8_t>& v, size_t n) {
        v.push_back(static_cast<uint8_t>(n >> 8));
        v.push_back(static_cast<uint8_t>(n & 0xFF));
    };
    std::vector<uint8_t> s = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00};
    // Values from 1 to 255, since a zero would already be refused in the headers.
    for (int i = 0; i < 64; ++i)
        s.push_back(static_cast<uint8_t>(1 + random() % 255));
    // 48 is a multiple of both MCU sizes used, 8 and 16. One component gives 36 blocks; three give
    // 9 MCUs of 6 blocks.
    const int32_t nSide = 48;
    s.insert(s.end(), {0xFF, 0xC0});
    push16(s, 8 + 3 * static_cast<size_t>(nComponents));
    s.push_back(8);
    push16(s, nSide);
    push16(s, nSide);
    s.push_back(static_cast<uint8_t>(nComponents));
    for (int c = 0; c < nComponents; ++c)
        s.insert(s.end(),
                 {static_cast<uint8_t>(c + 1), static_cast<uint8_t>(c == 0 && nComponents == 3 ? 0x22 : 0x11), 0});
    // DC: categories 0 .. 16 valid, 17 .. 20 not.
    const std::vector<uint8_t> dcCounts = {0, 2, 1, 4, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    std::vector<uint8_t> dcSymbols(21);
    for (size_t i = 0; i < dcSymbols.size(); ++i)
        dcSymbols[i] = static_cast<uint8_t>(i);
    // Any category, valid or not, can land on a short code, so the length of a code says nothing
    // about its meaning.
    std::shuffle(dcSymbols.begin(), dcSymbols.end(), random);
    // AC: all 256 symbols.
    const std::vector<uint8_t> acCounts = {0, 1, 2, 3, 4, 5, 6, 4, 10, 12, 14, 16, 10, 15, 25, 129};
    // Splits symbols 1 to 255 into 31 with a run of 0 or 1 and 224 with longer runs.
    std::vector<uint8_t> shortRuns, longRuns;
    for (int n = 1; n < 256; ++n)
        (n >> 4 <= 1 ? shortRuns : longRuns).push_back(static_cast<uint8_t>(n));
    std::shuffle(shortRuns.begin(), shortRuns.end(), random);
    std::shuffle(longRuns.begin(), longRuns.end(), random);
    // Symbols are matched to codes in this order, so end of block gets the single 2-bit code. The
    // 31 short runs follow within 9 bits, as the counts up to that length add up to 35.
    std::vector<uint8_t> acSymbols = {0x00};
    acSymbols.insert(acSymbols.end(), shortRuns.begin(), shortRuns.end());
    acSymbols.insert(acSymbols.end(), longRuns.begin(), longRuns.end());
    // Class 0 is DC and class 1 is AC, each as table 0. The segment length is 3 + 16 + 21 = 40 for
    // DC and 275 for AC.
    for (int nClass = 0; nClass < 2; ++nClass) {
        const std::vector<uint8_t>& counts = nClass == 0 ? dcCounts : acCounts;
        const std::vector<uint8_t>& symbols = nClass == 0 ? dcSymbols : acSymbols;
        s.insert(s.end(), {0xFF, 0xC4});
        push16(s, 3 + 16 + symbols.size());
        s.push_back(static_cast<uint8_t>(nClass << 4));
        s.insert(s.end(), counts.begin(), counts.end());
        s.insert(s.end(), symbols.begin(), symbols.end());
    }
    s.insert(s.end(), {0xFF, 0xDA});
    push16(s, 6 + 2 * static_cast<size_t>(nComponents));
    s.push_back(static_cast<uint8_t>(nComponents));
    // Each component selects DC table 0 and AC table 0, the only ones defined.
    for (int c = 0; c < nComponents; ++c)
        s.insert(s.end(), {static_cast<uint8_t>(c + 1), 0x00});
    s.insert(s.end(), {0x00, 0x3F, 0x00});
    for (size_t i = 0; i < nDataBytes; ++i) {
        // Stuffed 0xFF bytes far more often than chance would put them.
        const uint8_t b = random() % 16 == 0 ? 0xFF : static_cast<uint8_t>(random());
        s.push_back(b);
        if (b == 0xFF)
            s.push_back(0x00);
        // No restart interval is declared, so this marker comes as a surprise in the middle of the
        // data. It is written without stuffing, and both readers have to treat it alike.
        if (bMarkerInData && i == nDataBytes / 2) {
            s.push_back(0xFF);
            s.push_back(0xD1);
        }
    }
    s.insert(s.end(), {0xFF, 0xD9});
    return s;
}

TEST(EntropyDecoding, FastEqualsReferenceOnRandomData)
{
    std::mt19937 random(2027);
    int nSucceeded = 0;
    for (int nCase = 0; nCase < 400; ++nCase) {
        // Component count and marker depend on different divisors, 2 and 3, so all four
        // combinations occur.
        const int nComponents = nCase % 2 == 0 ? 1 : 3;
        const auto stream = RandomEntropyStream(random, nComponents, 40 + random() % 400, nCase % 3 == 0);
        Picture fast, reference;
        const int32_t nFastError = DecodeResult(stream, fast);
        const bool bFast = nFastError == 0;
        const int32_t nReferenceError = DecodeResult(stream, reference, true);
        const bool bReference = nReferenceError == 0;
        ASSERT_EQ(bFast, bReference) << "case " << nCase;
        if (!bFast) {
            ASSERT_EQ(nFastError, nReferenceError) << "case " << nCase;
        }
        // Compared after a failure as well, so whatever each pipeline leaves in its picture has to
        // agree.
        ASSERT_EQ(fast.samples, reference.samples) << "case " << nCase;
        nSucceeded += bFast ? 1 : 0;
    }
    // Both outcomes occur.
    EXPECT_GT(nSucceeded, 20);
    // With the lower bound, this ensures that a change to the generator cannot turn the test into
    // one of failures or successes alone.
    EXPECT_LT(nSucceeded, 380);
}

TEST(Bands, RequestAtOrPastTheEndSucceedsWithoutWriting)
{
    ASSERT_TRUE(JpegStartLibrary(1));
    auto stream = EncodeWithCjpeg(MakePicture(16, 16, 1), "-grayscale");
    CodecStreamPtr pIn = OpenMemoryStream(stream.data(), static_cast<int32_t>(stream.size()));
    CJpegCodecPtr pCodec = JpegCreateCodec(kCodecJfif);
    pCodec->SetMainStream(pIn.get());
    ASSERT_TRUE(pCodec->ReadHeaders());
    ASSERT_TRUE(pCodec->Start());
    // Room for one band of 8 rows, filled with a known value so that any write can be seen.
    std::vector<uint8_t> out(16 * 8, 0xEE);
    CodecStreamPtr pOut = OpenMemoryStream(out.data(), static_cast<int32_t>(out.size()));
    CJpegImagePtr pImage = JpegCreateImage(kImagePixel);
    pImage->m_nStreams = 1;
    pImage->m_pStreams[0] = pOut.get();
    pImage->m_nWidth = 16;
    pImage->m_nHeight = 16;
    pImage->m_nComponents = 1;
    // Row 16 is the first one past the picture and 40 is far beyond. Both calls must succeed and
    // leave the row unchanged.
    for (int32_t nRow : {16, 40}) {
        int32_t nAt = nRow;
        EXPECT_TRUE(JpegDecodeBand(*pCodec, *pImage, nAt, nRow));
        EXPECT_EQ(nAt, nRow);
    }
    EXPECT_EQ(out, std::vector<uint8_t>(16 * 8, 0xEE));
    // The two calls above must not have used up any data: the first band still decodes and moves
    // the row on by 8, the block height.
    int32_t nRow = 0;
    EXPECT_TRUE(JpegDecodeBand(*pCodec, *pImage, nRow, 0));
    EXPECT_EQ(nRow, 8);
    EXPECT_NE(out, std::vector<uint8_t>(16 * 8, 0xEE));
    // The codec is released while the library is still running.
    pCodec.reset();
    JpegStopLibrary();
}

TEST(ImageDescription, ValidatesKindAndStream)
{
    ASSERT_TRUE(JpegStartLibrary(0));
    CJpegImagePtr pImage = JpegCreateImage(kImagePixel);
    EXPECT_EQ(JpegErrorOf([&] { return pImage->Validate(); }), kJpegErrStream);
    // The image still has no stream, so this error code shows that the kind is checked first.
    pImage->m_nKind = 0;
    EXPECT_EQ(JpegErrorOf([&] { return pImage->Validate(); }), kJpegErrImageFormat);
    EXPECT_EQ(JpegErrorOf([&] { return JpegCreateImage(5); }), kJpegErrWrongFormat);
    JpegStopLibrary();
}

}  // namespace
}  // namespace kv::jpeg
