// The T.4 fax decoder: code tables, code words, row ends, recovery, fill order, and the fast
// decoder against the bit-by-bit reference.
#include <gtest/gtest.h>

#include <random>

#include "TestHelpers.h"
#include "fax/FaxCodes.h"
#include "fax/FaxDecoder.h"
#include "fax/FaxLookup.h"

using namespace kv::imaging;
using kv::test::CBitWriter;

namespace {

class FaxDecoderTest : public ::testing::Test {
protected:
    void SetUp() override { SetFaxDiagnostics(false); }
    void TearDown() override { SetFaxDiagnostics(true); }

    // Decodes nRows rows of nWidth pixels with both decoders, expecting the same results.
    std::vector<std::vector<uint8_t>> DecodeBoth(const std::vector<uint8_t>& data, int32_t nWidth, int nRows,
                                                 std::vector<int64_t>* pPositions = nullptr, int32_t nFillOrder = 1)
    {
        CFaxDecoder fast;
        CFaxDecoder reference;
        fast.Init(data.data(), data.size(), nFillOrder);
        reference.Init(data.data(), data.size(), nFillOrder);
        std::vector<std::vector<uint8_t>> rows;
        const size_t nBytes = (static_cast<size_t>(nWidth) + 7) / 8;
        for (int r = 0; r < nRows; ++r) {
            std::vector<uint8_t> a(nBytes + 1, 0xEE);
            std::vector<uint8_t> b(nBytes + 1, 0xEE);
            const int64_t nFast = fast.DecodeRow(a.data(), nWidth);
            const int64_t nReference = reference.DecodeRowReference(b.data(), nWidth);
            EXPECT_EQ(nFast, nReference) << "row " << r;
            EXPECT_EQ(a, b) << "row " << r;
            EXPECT_EQ(a.back(), 0xEE) << "row " << r << " wrote past its bytes";
            a.pop_back();
            rows.push_back(a);
            if (pPositions != nullptr) {
                pPositions->push_back(nFast);
            }
        }
        return rows;
    }
};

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
    EXPECT_EQ(RunTotal(kWhiteTerminating), 63 * 64 / 2);
    EXPECT_EQ(RunTotal(kWhiteMakeUp), RunTotal(kBlackMakeUp));
    // Every record is found again through the hash tables, so no two of them share a slot.
    for (FaxColor eColor : {FaxColor::White, FaxColor::Black}) {
        const bool bWhite = eColor == FaxColor::White;
        for (const auto* pTable : {bWhite ? kWhiteTerminating.data() : kBlackTerminating.data()}) {
            for (size_t i = 0; i < 64; ++i) {
                EXPECT_EQ(LookupFaxCode(eColor, pTable[i].nLength, pTable[i].nCode), &pTable[i]);
            }
        }
        const FaxCode* pMakeUp = bWhite ? kWhiteMakeUp.data() : kBlackMakeUp.data();
        for (size_t i = 0; i < 40; ++i) {
            EXPECT_EQ(LookupFaxCode(eColor, pMakeUp[i].nLength, pMakeUp[i].nCode), &pMakeUp[i]);
        }
    }
    EXPECT_EQ(LookupFaxCode(FaxColor::White, 4, 0b0001), nullptr);
}

TEST_F(FaxDecoderTest, WhiteThreeBlackTwoWhiteZero)
{
    CBitWriter bits;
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
    EXPECT_EQ(positions[0], 77);
    EXPECT_EQ(rows[0][9], 0x38);  // pixels 74, 75, 76
}

TEST_F(FaxDecoderTest, BlackRunPastTheWidthStopsAtTheWidth)
{
    CBitWriter bits;
    // White 4, black 8 on a 10-pixel row.
    bits.Eol().Bits("1011").Bits("000101").Eol();
    std::vector<int64_t> positions;
    const auto rows = DecodeBoth(bits.Bytes(), 10, 1, &positions);
    EXPECT_EQ(positions[0], 12);
    EXPECT_EQ(rows[0], (std::vector<uint8_t>{0x0F, 0xC0}));
}

TEST_F(FaxDecoderTest, FillOrderTwoReversesEachByte)
{
    CBitWriter bits;
    bits.Eol().Bits("1000").Bits("11").Bits("00110101").Eol();
    std::vector<uint8_t> reversed = bits.Bytes();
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

TEST_F(FaxDecoderTest, BadCodeWordSkipsToTheNextEol)
{
    CBitWriter bits;
    // White 2, then black bits that match nothing for 14 bits; the next row decodes cleanly.
    bits.Eol().Bits("0111").Bits("11").Bits("00000000100000").Bits("1111").Eol().Bits("0111").Bits("11").Bits("1011").Eol();
    std::vector<int64_t> positions;
    const auto rows = DecodeBoth(bits.Bytes(), 8, 2, &positions);
    EXPECT_EQ(positions[0], 4);  // white 2, black 2, then the bad word
    EXPECT_EQ(rows[0][0], 0x30);
    EXPECT_EQ(positions[1], 8);
    EXPECT_EQ(rows[1][0], 0x30);
}

TEST_F(FaxDecoderTest, DataBeforeTheFirstEolIsIgnoredAndTheEndReadsAsEol)
{
    CBitWriter bits;
    bits.Bits("1111000011").Eol().Bits("1000").Bits("11");
    std::vector<int64_t> positions;
    const auto rows = DecodeBoth(bits.Bytes(), 8, 3, &positions);
    EXPECT_EQ(positions[0], 5);
    EXPECT_EQ(rows[0][0], 0x18);
    EXPECT_EQ(positions[1], 0);
    EXPECT_EQ(rows[1][0], 0x00);
    EXPECT_EQ(positions[2], 0);

    CBitWriter noEol;
    noEol.Bits("1000110011");
    positions.clear();
    DecodeBoth(noEol.Bytes(), 8, 2, &positions);
    EXPECT_EQ(positions[0], 0);
    CFaxDecoder empty;
    empty.Init(nullptr, 0, 1);
    uint8_t row = 0xFF;
    EXPECT_EQ(empty.DecodeRow(&row, 8), 0);
    EXPECT_EQ(row, 0);
}

TEST_F(FaxDecoderTest, FastDecoderMatchesTheReferenceOnRandomData)
{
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
        if (HasFailure()) {
            FAIL() << "case " << nCase;
        }
    }
}
