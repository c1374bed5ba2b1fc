// The T.4 fax decoder: code tables, code words, row ends, recovery, fill order, and the fast
// decoder against the bit-by-bit reference.
#include "imaging/fax/FaxCodes.h"
#include "imaging/fax/FaxDecoder.h"
#include "imaging/fax/FaxLookup.h"

#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <random>

using namespace kv::imaging;
using kv::test::CBitWriter;

namespace {

// Builds coded fax strips bit by bit and checks what two decoding routes make of them. Most strips
// go through DecodeBoth, which runs one decoder with DecodeRow and another with
// DecodeRowReference, compares their rows and return values, and hands the rows back. Hand-made
// strips are then also checked against fixed pixels, while the random ones rely on the two routes
// agreeing. RunBits, the mode constants and EveryMode supply the bits. Rows must be asked for in
// order, because each call goes on where the last one stopped and a two-dimensional row depends on
// the row above it.
class FaxDecoderTest : public ::testing::Test {
protected:
    // Decodes nRows rows of nWidth pixels with both decoders, expecting the same results.
    std::vector<std::vector<uint8_t>> DecodeBoth(const std::vector<uint8_t>& data, int32_t nWidth, int nRows,
                                                 std::vector<int64_t>* pPositions = nullptr, int32_t nFillOrder = 1,
                                                 FaxCoding eCoding = FaxCoding::Group3OneD)
    {
        // Each route needs a decoder of its own, since a decoder carries its place in the data
        // from one row to the next. Sharing one would make the second call decode the following
        // row.
        CFaxDecoder fast;
        CFaxDecoder reference;
        fast.Init(data.data(), data.size(), nFillOrder, eCoding, nWidth);
        reference.Init(data.data(), data.size(), nFillOrder, eCoding, nWidth);
        std::vector<std::vector<uint8_t>> rows;
        // Rounds up to whole bytes: 10 pixels take (10 + 7) / 8 = 2 bytes, 16 pixels also take 2.
        const size_t nBytes = (static_cast<size_t>(nWidth) + 7) / 8;
        for (int r = 0; r < nRows; ++r) {
            // The buffers start as 0xEE rather than zero, so white pixels that a decoder fails to
            // clear show up in the comparisons with fixed rows. The one extra byte is a guard that
            // must still hold 0xEE after the call.
            std::vector<uint8_t> a(nBytes + 1, 0xEE);
            std::vector<uint8_t> b(nBytes + 1, 0xEE);
            const int64_t nFast = fast.DecodeRow(a.data(), nWidth);
            const int64_t nReference = reference.DecodeRowReference(b.data(), nWidth);
            // These checks do not stop the loop, so later rows are still decoded after a mismatch.
            // Tests that want to stop early look at HasFailure themselves.
            EXPECT_EQ(nFast, nReference) << "row " << r;
            EXPECT_EQ(a, b) << "row " << r;
            EXPECT_EQ(a.back(), 0xEE) << "row " << r << " wrote past its bytes";
            // The guard byte goes, so that callers can compare the row with exactly nBytes
            // expected bytes.
            a.pop_back();
            rows.push_back(a);
            // The value kept is where the coded runs ended, which can lie short of the width or
            // beyond it. Values are appended, so a vector used for a second strip has to be
            // cleared first.
            if (pPositions != nullptr) {
                pPositions->push_back(nFast);
            }
        }
        return rows;
    }
};

// The code words of one run: make-up codes (2560 as often as needed), then the terminating code.
std::string RunBits(FaxColor eColor, int32_t nRun)
{
    const bool bWhite = eColor == FaxColor::White;
    const auto& makeUp = bWhite ? kWhiteMakeUp : kBlackMakeUp;
    const auto& terminating = bWhite ? kWhiteTerminating : kBlackTerminating;
    // Writes exactly nLength digits from the highest bit down, which keeps leading zeros: a code
    // of value 3 and length 4 becomes "0011". Without them it would be a different code word.
    auto bitsOf = [](const FaxCode& code) {
        std::string str;
        for (int b = code.nLength - 1; b >= 0; --b) {
            str += ((code.nCode >> b) & 1) ? '1' : '0';
        }
        return str;
    };
    std::string str;
    // A run of 5200 goes round three times: 2560, 2560 and then 64, leaving 16 for the terminating
    // code. The run must not be negative, as it ends up as a table index.
    while (nRun >= 64) {
        // Make-up entry k - 1 stands for k * 64 pixels, and the table ends at entry 39, which is
        // 2560. The minimum keeps the index inside the table for longer runs.
        const int32_t nMakeUp = std::min(nRun / 64, 40);
        str += bitsOf(makeUp[static_cast<size_t>(nMakeUp - 1)]);
        nRun -= nMakeUp * 64;
    }
    // What is left is 0 to 63, and its code is written even when it is 0. A run of 64 is therefore
    // the make-up code for 64 followed by the terminating code for 0, since a make-up code alone
    // does not end a run.
    return str + bitsOf(terminating[static_cast<size_t>(nRun)]);
}

// The mode codes by name.
constexpr const char* kV0 = "1";
// R and L put a colour change that many pixels right or left of the matching change in the row
// above; V0 puts it directly below. The constants are plain pointers, so a chain of them has to
// begin with a std::string for + to join them.
constexpr const char* kVR1 = "011";
constexpr const char* kVR2 = "000011";
constexpr const char* kVR3 = "0000011";
constexpr const char* kVL1 = "010";
constexpr const char* kVL2 = "000010";
constexpr const char* kVL3 = "0000010";
// Moves past a whole run in the row above without changing colour. If the row above is black at 2
// and 3, the current row goes on from pixel 4, still in the same colour.
constexpr const char* kPass = "0001";
// Has to be followed by two runs, the first in the current colour and the second in the other,
// each in the form RunBits gives.
constexpr const char* kHorizontal = "001";

// A sum over the runs is a cheap check on the tables: one mistyped run length changes it.
template <size_t N>
int64_t RunTotal(const std::array<FaxCode, N>& codes)
{
    int64_t n = 0;
    for (const FaxCode& c : codes) {
        n += c.nRun;
    }
    return n;
}

}  // namespace

TEST_F(FaxDecoderTest, CodeTablesHaveTheT4ShapeAndHashWithoutCollisions)
{
    EXPECT_EQ(kWhiteTerminating.size(), 64u);
    EXPECT_EQ(kBlackTerminating.size(), 64u);
    EXPECT_EQ(kWhiteMakeUp.size(), 40u);
    EXPECT_EQ(kBlackMakeUp.size(), 40u);
    // The terminating runs are 0 to 63, which add up to 63 * 64 / 2 = 2016.
    EXPECT_EQ(RunTotal(kWhiteTerminating), 63 * 64 / 2);
    EXPECT_EQ(RunTotal(kWhiteMakeUp), RunTotal(kBlackMakeUp));
    // Every record is found again through the hash tables, so no two of them share a slot.
    for (FaxColor eColor : {FaxColor::White, FaxColor::Black}) {
        const bool bWhite = eColor == FaxColor::White;
        for (const auto* pTable : {bWhite ? kWhiteTerminating.data() : kBlackTerminating.data()}) {
            for (size_t i = 0; i < 64; ++i) {
                // Compares addresses, not contents, so the lookup has to return the very record in
                // the table and not an equal copy.
                EXPECT_EQ(LookupFaxCode(eColor, pTable[i].nLength, pTable[i].nCode), &pTable[i]);
            }
        }
        const FaxCode* pMakeUp = bWhite ? kWhiteMakeUp.data() : kBlackMakeUp.data();
        for (size_t i = 0; i < 40; ++i) {
            EXPECT_EQ(LookupFaxCode(eColor, pMakeUp[i].nLength, pMakeUp[i].nCode), &pMakeUp[i]);
        }
    }
    // A length and value that belong to no white code must give null rather than whatever record
    // shares the slot.
    EXPECT_EQ(LookupFaxCode(FaxColor::White, 4, 0b0001), nullptr);
}

TEST_F(FaxDecoderTest, WhiteThreeBlackTwoWhiteZero)
{
    CBitWriter bits;
    // White 3, black 2 and white 0, so the position is 3 + 2 + 0 = 5. Pixels 3 and 4 are black,
    // which is 0x18, and the pixels the row leaves uncoded come out white.
    bits.Eol().Bits("1000").Bits("11").Bits("00110101").Eol();
    std::vector<int64_t> positions;
    const auto rows = DecodeBoth(bits.Bytes(), 16, 1, &positions);
    EXPECT_EQ(positions[0], 5);
    EXPECT_EQ(rows[0], (std::vector<uint8_t>{0x18, 0x00}));
}

TEST_F(FaxDecoderTest, MakeUpPlusTerminatingAdvances74)
{
    CBitWriter bits;
    // White 64 + white 10, black 3, then the EOL.
    bits.Eol().Bits("11011").Bits("00111").Bits("10").Eol();
    std::vector<int64_t> positions;
    const auto rows = DecodeBoth(bits.Bytes(), 80, 1, &positions);
    // 64 + 10 + 3 = 77: a make-up code and its terminating code count as one white run, with no
    // change of colour between them.
    EXPECT_EQ(positions[0], 77);
    // Byte 9 holds pixels 72 to 79, so pixels 74 to 76 are its third to fifth bits, 00111000.
    EXPECT_EQ(rows[0][9], 0x38);  // pixels 74, 75, 76
}

TEST_F(FaxDecoderTest, BlackRunPastTheWidthStopsAtTheWidth)
{
    CBitWriter bits;
    // White 4, black 8 on a 10-pixel row.
    bits.Eol().Bits("1011").Bits("000101").Eol();
    std::vector<int64_t> positions;
    const auto rows = DecodeBoth(bits.Bytes(), 10, 1, &positions);
    // The position counts the full coded runs, 4 + 8 = 12, though the row has 10 pixels. Painting
    // stops at the width: pixels 4 to 9 give 0x0F and 0xC0, and the six padding bits stay clear.
    EXPECT_EQ(positions[0], 12);
    EXPECT_EQ(rows[0], (std::vector<uint8_t>{0x0F, 0xC0}));
}

TEST_F(FaxDecoderTest, FillOrderTwoReversesEachByte)
{
    CBitWriter bits;
    bits.Eol().Bits("1000").Bits("11").Bits("00110101").Eol();
    std::vector<uint8_t> reversed = bits.Bytes();
    // Mirrors each byte, so 0x10 becomes 0x08. Decoding with fill order 2 has to undo this and
    // give the same row as the unmirrored data does with fill order 1.
    for (uint8_t& n : reversed) {
        uint8_t r = 0;
        for (int b = 0; b < 8; ++b) {
            r = static_cast<uint8_t>(r | (((n >> b) & 1) << (7 - b)));
        }
        n = r;
    }
    std::vector<int64_t> positions;
    const auto rows = DecodeBoth(reversed, 16, 1, &positions, 2);
    EXPECT_EQ(positions[0], 5);
    EXPECT_EQ(rows[0][0], 0x18);
}

TEST_F(FaxDecoderTest, ElevenZerosAndAOneEndTheRow)
{
    CBitWriter bits;
    // White 2 then an EOL inside the row, then a second row: white 1, black 1.
    bits.Eol().Bits("0111").Eol().Bits("000111").Bits("010").Bits("0111").Eol();
    std::vector<int64_t> positions;
    const auto rows = DecodeBoth(bits.Bytes(), 8, 2, &positions);
    EXPECT_EQ(positions[0], 2);
    EXPECT_EQ(rows[0][0], 0x00);
    EXPECT_EQ(positions[1], 4);
    EXPECT_EQ(rows[1][0], 0x40);
}

namespace {

// Two rows of 8 pixels: white 2, black 2, then bits that match no code word for 14 bits (the
// row is damaged); the next row decodes cleanly.
std::vector<uint8_t> RowsWithABadCodeWord()
{
    CBitWriter bits;
    // The 14 unmatched bits have the value 0x20, the code quoted in the diagnostic. The 1111 after
    // them breaks up the run of zeros, so the EOL that follows is the first place where decoding
    // can resume.
    bits.Eol()
        .Bits("0111")
        .Bits("11")
        .Bits("00000000100000")
        .Bits("1111")
        .Eol()
        .Bits("0111")
        .Bits("11")
        .Bits("1011")
        .Eol();
    return bits.Bytes();
}

}  // namespace

TEST_F(FaxDecoderTest, BadCodeWordSkipsToTheNextEol)
{
    std::vector<int64_t> positions;
    const auto rows = DecodeBoth(RowsWithABadCodeWord(), 8, 2, &positions);
    EXPECT_EQ(positions[0], 4);  // white 2, black 2, then the bad word
    EXPECT_EQ(rows[0][0], 0x30);
    // White 2, black 2 and white 4 make 8, so the second row starts right after the EOL and
    // nothing of the damaged row leaks into it.
    EXPECT_EQ(positions[1], 8);
    EXPECT_EQ(rows[1][0], 0x30);
}

TEST_F(FaxDecoderTest, BadCodeWordsAreReportedToTheSinkAndNeverToStandardError)
{
    const std::vector<uint8_t> data = RowsWithABadCodeWord();
    for (bool bFast : {true, false}) {
        std::vector<std::string> lines;
        CFaxDecoder decoder;
        decoder.Init(data.data(), data.size(), 1, FaxCoding::Group3OneD, 8);
        ::testing::internal::CaptureStderr();
        uint8_t row[1] = {};
        // This first pass has no sink, and the bad code word must then pass silently.
        bFast ? decoder.DecodeRow(row, 8) : decoder.DecodeRowReference(row, 8);
        decoder.SetDiagnostics([&](std::string_view strLine) { lines.emplace_back(strLine); });
        // Starts the same strip again from its beginning. Init comes after SetDiagnostics here, so
        // the sink has to outlast Init for the line to arrive.
        decoder.Init(data.data(), data.size(), 1, FaxCoding::Group3OneD, 8);
        bFast ? decoder.DecodeRow(row, 8) : decoder.DecodeRowReference(row, 8);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        // One damaged row gives one line, however many bits are skipped, and both routes word it
        // alike.
        EXPECT_EQ(lines, std::vector<std::string>{"bad code word (len 14 code 0x20), skipping to EOL"});
    }
}

TEST_F(FaxDecoderTest, DataBeforeTheFirstEolIsIgnoredAndTheEndReadsAsEol)
{
    CBitWriter bits;
    bits.Bits("1111000011").Eol().Bits("1000").Bits("11");
    std::vector<int64_t> positions;
    // Three rows are asked of a strip that holds one. The first gives 3 + 2 = 5 after the leading
    // bits are skipped, and the others find no data and come out white at position 0.
    const auto rows = DecodeBoth(bits.Bytes(), 8, 3, &positions);
    EXPECT_EQ(positions[0], 5);
    EXPECT_EQ(rows[0][0], 0x18);
    EXPECT_EQ(positions[1], 0);
    EXPECT_EQ(rows[1][0], 0x00);
    EXPECT_EQ(positions[2], 0);

    CBitWriter noEol;
    // These bits start with valid codes for white 3 and black 2, but without an EOL in front of
    // them no row begins, so the position is 0.
    noEol.Bits("1000110011");
    positions.clear();
    DecodeBoth(noEol.Bytes(), 8, 2, &positions);
    EXPECT_EQ(positions[0], 0);
    CFaxDecoder empty;
    empty.Init(nullptr, 0, 1);
    // Starts all black, so that the zero expected below proves the decoder cleared the row even
    // though it had no data.
    uint8_t row = 0xFF;
    EXPECT_EQ(empty.DecodeRow(&row, 8), 0);
    EXPECT_EQ(row, 0);
}

TEST_F(FaxDecoderTest, FastDecoderMatchesTheReferenceOnRandomData)
{
    // A fixed seed makes the cases repeat from run to run, so the case number in a failure is
    // enough to find the strip again.
    std::mt19937 random(1234);
    for (int nCase = 0; nCase < 300; ++nCase) {
        // Mix real code words with noise so both normal rows and recovery paths are taken.
        CBitWriter bits;
        bits.Eol();
        const int nCodes = 1 + static_cast<int>(random() % 60);
        for (int i = 0; i < nCodes; ++i) {
            switch (random() % 6) {
            case 0: bits.Eol(); break;
            case 1: {
                std::string strNoise;
                for (int b = 0; b < static_cast<int>(random() % 20); ++b) {
                    strNoise += (random() % 3 == 0) ? '1' : '0';
                }
                bits.Bits(strNoise);
                break;
            }
            default: {
                const bool bMakeUp = random() % 4 == 0;
                const bool bWhite = random() % 2 == 0;
                const FaxCode& code = bMakeUp ? (bWhite ? kWhiteMakeUp : kBlackMakeUp)[random() % 40]
                                              : (bWhite ? kWhiteTerminating : kBlackTerminating)[random() % 64];
                std::string strCode;
                for (int b = code.nLength - 1; b >= 0; --b) {
                    strCode += ((code.nCode >> b) & 1) ? '1' : '0';
                }
                bits.Bits(strCode);
                break;
            }
            }
        }
        const int32_t nWidth = 1 + static_cast<int32_t>(random() % 3000);
        DecodeBoth(bits.Bytes(), nWidth, 12, nullptr, random() % 2 == 0 ? 1 : 2);
        // DecodeBoth records failures without stopping, so the test stops itself here at the first
        // bad case and does not bury its number under later ones.
        if (HasFailure()) {
            FAIL() << "case " << nCase;
        }
    }
}

// Eight 16-pixel rows that use every mode, each row coded against the one above.
struct TwoDimensionalRows {
    std::vector<std::string> rows;
    std::vector<std::vector<uint8_t>> expected;
};

TwoDimensionalRows EveryMode()
{
    const std::string strH = std::string(kHorizontal);
    // The first row has white above it, whose next change is taken to be at the width, so V0 after
    // the two runs ends the row at 16. The fourth row shows the others: pass skips the black 2 and
    // 3 above, VL3 puts the change at 16 - 3 = 13, and V0 runs black to the end.
    return {{strH + RunBits(FaxColor::White, 3) + RunBits(FaxColor::Black, 2) + kV0,  // 3, 4
             std::string(kV0) + kVR1 + kV0,                                           // 3 to 5
             std::string(kVL1) + kVL2 + kV0,                                          // 2, 3
             std::string(kPass) + kVL3 + kV0,                                         // 13 to 15
             std::string(kVR2) + kV0,                                                 // 15
             strH + RunBits(FaxColor::White, 0) + RunBits(FaxColor::Black, 16),       // all
             std::string(kV0) + kVL3 + kV0,                                           // 0 to 12
             std::string(kV0) + kVR3},                                                // all
            {{0x18, 0x00},
             {0x1C, 0x00},
             {0x30, 0x00},
             {0x00, 0x07},
             {0x00, 0x01},
             {0xFF, 0xFF},
             {0xFF, 0xF8},
             {0xFF, 0xFF}}};
}

TEST_F(FaxDecoderTest, Group4DecodesEveryModeAgainstTheRowAbove)
{
    const TwoDimensionalRows modes = EveryMode();
    CBitWriter bits;
    // Group 4 has no mark between rows: a row is over when it reaches the width. Each string must
    // therefore fill exactly 16 pixels, or the rows after it would be read from the wrong bit.
    for (const std::string& strRow : modes.rows) {
        bits.Bits(strRow);
    }
    bits.Eol().Eol().Bits(kV0);  // the end-of-facsimile block; nothing after it is read
    std::vector<int64_t> positions;
    const auto rows = DecodeBoth(bits.Bytes(), 16, 10, &positions, 1, FaxCoding::Group4);
    for (size_t r = 0; r < modes.expected.size(); ++r) {
        EXPECT_EQ(rows[r], modes.expected[r]) << "row " << r;
        EXPECT_EQ(positions[r], 16) << "row " << r;
    }
    // Rows asked for past the end block are white instead of repeating the last row, which was all
    // black.
    EXPECT_EQ(rows[8], (std::vector<uint8_t>{0, 0}));
    EXPECT_EQ(rows[9], (std::vector<uint8_t>{0, 0}));
}

TEST_F(FaxDecoderTest, TwoDimensionalGroup3FollowsTheTagAfterEachEol)
{
    const TwoDimensionalRows modes = EveryMode();
    CBitWriter bits;
    // The first row one-dimensional (white 3, black 2, white 11), the others two-dimensional,
    // some with fill before their EOL; the fourth row one-dimensional again.
    bits.Eol().Bits("1").Bits(RunBits(FaxColor::White, 3) + RunBits(FaxColor::Black, 2) + RunBits(FaxColor::White, 11));
    for (size_t r = 1; r < modes.rows.size(); ++r) {
        bits.Bits(r % 2 == 0 ? "0000000" : "");
        if (r == 3) {
            // Gives the same pixels as the two-dimensional form, 13 to 15 black. The next row is
            // coded as VR2 from 13, so it comes out right only if a one-dimensional row also
            // serves as the row above.
            bits.Eol().Bits("1").Bits(RunBits(FaxColor::White, 13) + RunBits(FaxColor::Black, 3));
        } else {
            bits.Eol().Bits("0").Bits(modes.rows[r]);
        }
    }
    // An EOL followed directly by another ends the data, so the last two rows asked for are white.
    bits.Eol().Bits("1").Eol().Bits("1");
    const auto rows = DecodeBoth(bits.Bytes(), 16, 10, nullptr, 1, FaxCoding::Group3TwoD);
    for (size_t r = 0; r < modes.expected.size(); ++r) {
        EXPECT_EQ(rows[r], modes.expected[r]) << "row " << r;
    }
    EXPECT_EQ(rows[8], (std::vector<uint8_t>{0, 0}));
    EXPECT_EQ(rows[9], (std::vector<uint8_t>{0, 0}));
}

TEST_F(FaxDecoderTest, BrokenTwoDimensionalRowsRecover)
{
    // Group 3: the second row breaks on an extension code after black 3 to 5; the row keeps
    // that, and the third row (after the next EOL) is coded against it.
    CBitWriter g3;
    g3.Eol().Bits("1").Bits(RunBits(FaxColor::White, 3) + RunBits(FaxColor::Black, 2) + RunBits(FaxColor::White, 11));
    g3.Eol().Bits("0").Bits(std::string(kV0) + kVR1 + "0000001111" + kV0 + kV0);
    // Three V0 codes copy the row above, so this row shows what the broken row left behind:
    // changes at 3 and 6, which is 0x1C.
    g3.Eol().Bits("0").Bits(std::string(kV0) + kV0 + kV0);
    // A run past the row: white 20 on a 16-pixel row.
    g3.Eol().Bits("0").Bits(std::string(kHorizontal) + RunBits(FaxColor::White, 20) + RunBits(FaxColor::Black, 0));
    // The row above is white, so its first change is at 16 and VL1 gives 15. V0 then completes the
    // row, and the spare V0 is skipped on the way to the next EOL.
    g3.Eol().Bits("0").Bits(std::string(kVL1) + kV0 + kV0);
    const auto rows = DecodeBoth(g3.Bytes(), 16, 6, nullptr, 1, FaxCoding::Group3TwoD);
    EXPECT_EQ(rows[0], (std::vector<uint8_t>{0x18, 0x00}));
    EXPECT_EQ(rows[1], (std::vector<uint8_t>{0x1C, 0x00}));
    EXPECT_EQ(rows[2], (std::vector<uint8_t>{0x1C, 0x00}));
    EXPECT_EQ(rows[3], (std::vector<uint8_t>{0x00, 0x00}));
    // Against a white row, VL1 from the sentinel: black from 15.
    EXPECT_EQ(rows[4], (std::vector<uint8_t>{0x00, 0x01}));
    EXPECT_EQ(rows[5], (std::vector<uint8_t>{0x00, 0x00}));

    // Group 4: the rest of the strip is white after a broken row, whatever follows.
    for (const std::string& strBreak : {std::string("0000001111"), std::string(kVR3) + kVR3 + kVR3 + kVR3 + kVR3 + kVR3,
                                        std::string(kHorizontal) + RunBits(FaxColor::White, 30)}) {
        CBitWriter g4;
        // The V0 codes after the break would be valid rows by themselves. Without an EOL there is
        // no place to pick up again, so they must not be decoded.
        g4.Bits(EveryMode().rows[0]).Bits(strBreak).Bits(std::string(kV0) + kV0 + kV0 + kV0);
        const auto g4Rows = DecodeBoth(g4.Bytes(), 16, 4, nullptr, 1, FaxCoding::Group4);
        EXPECT_EQ(g4Rows[0], (std::vector<uint8_t>{0x18, 0x00}));
        // The broken row itself, row 1, has no fixed pixels here; DecodeBoth only requires both
        // routes to leave the same ones.
        EXPECT_EQ(g4Rows[2], (std::vector<uint8_t>{0x00, 0x00}));
        EXPECT_EQ(g4Rows[3], (std::vector<uint8_t>{0x00, 0x00}));
    }
}

TEST_F(FaxDecoderTest, EveryRunLengthInBothColoursInHorizontalMode)
{
    // Row pairs per run length n: white n then black to the end; white 1, black n, white to the end.
    constexpr int32_t kWidth = 2600;
    // Goes up to 2560, the longest run that one make-up code and a terminating code can express,
    // and so takes in each make-up length from 64 on.
    for (int32_t n = 0; n <= 2560; ++n) {
        CBitWriter bits;
        bits.Bits(std::string(kHorizontal) + RunBits(FaxColor::White, n) + RunBits(FaxColor::Black, kWidth - n));
        bits.Bits(std::string(kHorizontal) + RunBits(FaxColor::White, 1) + RunBits(FaxColor::Black, n));
        // Completes the second row to the width: 1 + n + (2599 - n) + 0 = 2600. Two horizontal
        // codes are needed because the row has three runs.
        bits.Bits(std::string(kHorizontal) + RunBits(FaxColor::White, kWidth - 1 - n) + RunBits(FaxColor::Black, 0));
        const auto rows = DecodeBoth(bits.Bytes(), kWidth, 2, nullptr, 1, FaxCoding::Group4);
        std::vector<uint8_t> first(kWidth / 8, 0);
        std::vector<uint8_t> second(kWidth / 8, 0);
        SetRowBits(first.data(), n, kWidth);
        // The end is exclusive, so n = 0 sets no pixel and n = 3 sets pixels 1 to 3.
        SetRowBits(second.data(), 1, 1 + n);
        ASSERT_EQ(rows[0], first) << "white " << n;
        ASSERT_EQ(rows[1], second) << "black " << n;
    }
}

TEST_F(FaxDecoderTest, FastTwoDimensionalDecoderMatchesTheReferenceOnRandomData)
{
    std::mt19937 random(4321);
    const char* modes[] = {kV0, kVR1, kVR2, kVR3, kVL1, kVL2, kVL3, kPass, kHorizontal};
    for (int nCase = 0; nCase < 400; ++nCase) {
        // Even cases are Group 4 and odd ones two-dimensional Group 3, so the number of a failing
        // case also tells its coding.
        const FaxCoding eCoding = nCase % 2 == 0 ? FaxCoding::Group4 : FaxCoding::Group3TwoD;
        CBitWriter bits;
        bits.Eol().Bits(random() % 2 == 0 ? "1" : "0");
        const int nCodes = 1 + static_cast<int>(random() % 120);
        for (int i = 0; i < nCodes; ++i) {
            const uint32_t nKind = random() % 20;
            if (nKind == 0) {
                bits.Eol().Bits(random() % 2 == 0 ? "1" : "0");
            } else if (nKind == 1) {
                std::string strNoise;
                for (int b = 0; b < static_cast<int>(random() % 16); ++b) {
                    strNoise += (random() % 3 == 0) ? '1' : '0';
                }
                bits.Bits(strNoise);
            } else if (nKind < 5) {
                const FaxColor eColor = random() % 2 == 0 ? FaxColor::White : FaxColor::Black;
                // About a quarter of the runs may reach 2999, which takes several make-up codes
                // (2560 + 384 + 55), and the rest stay below 40 so that many fit in a row.
                bits.Bits(RunBits(eColor, static_cast<int32_t>(random() % (random() % 4 == 0 ? 3000 : 40))));
            } else {
                // Vertical 0 most often, as in real rows.
                bits.Bits(modes[random() % 3 == 0 ? 0 : random() % 9]);
            }
        }
        // Half the widths are at most 40, so a strip's codes spread over many rows and errors in
        // the row above have time to show. The 1 added keeps the width from being zero.
        const int32_t nWidth = 1 + static_cast<int32_t>(random() % (random() % 2 == 0 ? 40 : 3000));
        DecodeBoth(bits.Bytes(), nWidth, 16, nullptr, random() % 2 == 0 ? 1 : 2, eCoding);
        if (HasFailure()) {
            FAIL() << "case " << nCase;
        }
    }
}

TEST_F(FaxDecoderTest, WindowedSourceAndCheckpointsGiveTheSameRows)
{
    // A Group 4 and a two-dimensional Group 3 strip of the eight rows, repeated.
    const TwoDimensionalRows modes = EveryMode();
    CBitWriter g4;
    CBitWriter g3;
    for (int nRepeat = 0; nRepeat < 40; ++nRepeat) {
        for (const std::string& strRow : modes.rows) {
            g4.Bits(strRow);
            // Each Group 3 row has the tag 0, even the first, which is coded against white.
            g3.Eol().Bits("0").Bits(strRow);
        }
    }
    for (const auto& [eCoding, pBits] : {std::pair{FaxCoding::Group4, &g4}, std::pair{FaxCoding::Group3TwoD, &g3}}) {
        const std::vector<uint8_t>& data = pBits->Bytes();
        // 40 repeats of 8 rows. The strips have no end block, so the loops must not count on rows
        // beyond these.
        constexpr int kRows = 320;
        CFaxDecoder whole;
        whole.Init(data.data(), data.size(), 1, eCoding, 16);
        std::vector<std::vector<uint8_t>> expected;
        for (int r = 0; r < kRows; ++r) {
            std::vector<uint8_t> row(2);
            whole.DecodeRow(row.data(), 16);
            expected.push_back(row);
        }
        // The expected rows come from a decoder themselves, so this ties them to known pixels: row
        // 315 is the fourth of the last repeat, and it is right only if the repeats before it
        // stayed in step.
        EXPECT_EQ(expected[8 * 39 + 3], modes.expected[3]);
        // Sources that hand out a few bytes at a time, through windows of several sizes.
        for (size_t nWindow : {size_t{1}, size_t{17}, size_t{100}, CFaxDecoder::kWindowBytes}) {
            std::mt19937 random(static_cast<uint32_t>(nWindow));
            // Reads by absolute offset and keeps no place of its own, so two decoders can share it
            // and a restored one can go back. It returns 1 to 5 bytes at a time, so a short read
            // does not mean the end; 0 does. The random generator and the data are captured by
            // reference and must outlive the decoders.
            auto source = [&](uint64_t nOffset, uint8_t* pDest, size_t nMax) -> size_t {
                // Comes before the subtraction below, which would wrap round to a huge count for
                // an offset past the end.
                if (nOffset >= data.size()) {
                    return 0;
                }
                const size_t n = std::min({nMax, data.size() - static_cast<size_t>(nOffset), size_t{1} + random() % 5});
                std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(nOffset), n, pDest);
                return n;
            };
            CFaxDecoder fast;
            CFaxDecoder reference;
            fast.Init(source, 1, eCoding, 16, nWindow);
            reference.Init(source, 1, eCoding, 16, nWindow);
            std::vector<FaxCheckpoint> checkpoints;
            for (int r = 0; r < kRows; ++r) {
                // Saved before the row is decoded, so checkpoint r stands at the start of row r
                // and restoring it makes row r the next one out.
                checkpoints.push_back(fast.Save());
                std::vector<uint8_t> a(2);
                std::vector<uint8_t> b(2);
                fast.DecodeRow(a.data(), 16);
                reference.DecodeRowReference(b.data(), 16);
                ASSERT_EQ(a, expected[static_cast<size_t>(r)]) << "window " << nWindow << " row " << r;
                ASSERT_EQ(b, expected[static_cast<size_t>(r)]) << "window " << nWindow << " row " << r;
            }
            // Back to any row: the rows from there on come again.
            for (int nFrom : {0, 5, 161, 319}) {
                // A checkpoint has to bring back the row above as well as the place in the data.
                // Row 161 is the second of its repeat, V0 and VR1 against row 160, and would come
                // out wrong against the row decoded last before the jump.
                fast.Restore(checkpoints[static_cast<size_t>(nFrom)]);
                // From row 319 the limit is min(320, 339) = 320, so just the last row is decoded
                // again.
                for (int r = nFrom; r < std::min(kRows, nFrom + 20); ++r) {
                    std::vector<uint8_t> a(2);
                    fast.DecodeRow(a.data(), 16);
                    ASSERT_EQ(a, expected[static_cast<size_t>(r)])
                        << "window " << nWindow << " from " << nFrom << " row " << r;
                }
            }
        }
    }
}
