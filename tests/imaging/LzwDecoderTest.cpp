// The fast LZW decoder against the plain reference decoder: the same bytes from good strips
// of every kind of content, and from strips that are cut short, damaged or made of random
// codes, whatever the sizes of the pieces the bytes are asked for in.
#include "imaging/tiff/LzwDecoder.h"
#include "imaging/tiff/LzwReferenceDecoder.h"

#include "CodedStrips.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace kv::imaging;

namespace {

// Everything a decoder delivers, asked for in pieces of the given sizes in turn (the last
// size repeating) until it delivers less than asked.
std::vector<uint8_t> DecodeInPieces(CStripDecoder& decoder, const std::vector<size_t>& pieces)
{
    std::vector<uint8_t> out;
    for (size_t i = 0;; ++i) {
        const size_t nAsk = pieces[std::min(i, pieces.size() - 1)];
        const size_t nAt = out.size();
        out.resize(nAt + nAsk);
        const size_t nGot = decoder.Decode(out.data() + nAt, nAsk);
        out.resize(nAt + nGot);
        if (nGot < nAsk) {
            return out;
        }
    }
}

std::vector<uint8_t> Content(const std::string& strKind, size_t nBytes, std::mt19937& random)
{
    std::vector<uint8_t> data(nBytes);
    for (size_t i = 0; i < nBytes; ++i) {
        if (strKind == "noise") {
            data[i] = static_cast<uint8_t>(random());
        } else if (strKind == "runs") {
            data[i] = i > 0 && random() % 200 != 0 ? data[i - 1] : static_cast<uint8_t>(random());
        } else if (strKind == "repeats") {  // a short pattern, now and then changed: long strings of varied bytes
            data[i] = i >= 7 && random() % 2000 != 0 ? data[i - 7] : static_cast<uint8_t>(random());
        } else if (strKind == "few values") {
            data[i] = static_cast<uint8_t>(random() % 3);
        } else {  // a scanned colour page: smooth rows with a little noise, a row repeating
            data[i] = i >= 300 && random() % 4 != 0 ? data[i - 300] : static_cast<uint8_t>((i / 7) ^ (random() & 3));
        }
    }
    return data;
}

const std::vector<std::vector<size_t>> kPieces = {
    {size_t{1} << 20}, {1}, {7}, {8, 9}, {3, 4093, 16}, {4097, 1, 2, 3}, {100000, 5, 64},
};

}  // namespace

TEST(LzwDecoderTest, GoodStripsInAnyPiecesGiveTheirBytes)
{
    std::mt19937 random(5);
    for (const char* szKind : {"noise", "runs", "repeats", "few values", "scan"}) {
        for (size_t nBytes : {size_t{0}, size_t{1}, size_t{9}, size_t{5000}, size_t{200000}}) {
            const std::vector<uint8_t> data = Content(szKind, nBytes, random);
            const std::vector<uint8_t> strip = kv::test::LzwEncode(data);
            for (const std::vector<size_t>& pieces : kPieces) {
                CLzwDecoder fast(strip.data(), strip.size());
                EXPECT_EQ(DecodeInPieces(fast, pieces), data)
                    << szKind << " " << nBytes << " first piece " << pieces[0];
            }
        }
    }
}

TEST(LzwDecoderTest, BrokenStripsGiveTheReferenceBytes)
{
    std::mt19937 random(9);
    struct Strip {
        std::string strName;
        std::vector<uint8_t> bytes;
    };
    std::vector<Strip> strips;
    for (int n = 0; n < 40; ++n) {
        const std::vector<uint8_t> good = kv::test::LzwEncode(Content(n % 3 == 0       ? "runs"
                                                                          : n % 3 == 1 ? "repeats"
                                                                                       : "scan",
                                                                      3000 + random() % 20000, random));
        std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(random() % good.size()));
        strips.push_back({"cut short " + std::to_string(n), cut});
        std::vector<uint8_t> flipped = good;
        for (int k = 0; k < 3; ++k) {
            flipped[random() % flipped.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
        }
        strips.push_back({"bits flipped " + std::to_string(n), flipped});
        // Random codes, mostly small enough to exist in the table, after a Clear.
        kv::test::CCodeWriter codes;
        codes.Code(256, 9);
        for (int k = 0; k < 2000; ++k) {
            codes.Code(random() % 16 == 0 ? random() % 512 : random() % 300, 9);
        }
        strips.push_back({"random codes " + std::to_string(n), codes.Bytes()});
        std::vector<uint8_t> noise(random() % 5000);
        for (uint8_t& b : noise) {
            b = static_cast<uint8_t>(random());
        }
        noise.insert(noise.begin(), {0x80, 0x00});  // a Clear code, so the noise is read at all
        strips.push_back({"noise " + std::to_string(n), noise});
    }
    for (const Strip& strip : strips) {
        CLzwReferenceDecoder reference(strip.bytes.data(), strip.bytes.size());
        const std::vector<uint8_t> expected = DecodeInPieces(reference, {size_t{1} << 20});
        for (const std::vector<size_t>& pieces : kPieces) {
            CLzwDecoder fast(strip.bytes.data(), strip.bytes.size());
            EXPECT_EQ(DecodeInPieces(fast, pieces), expected) << strip.strName << " first piece " << pieces[0];
        }
    }
}

TEST(LzwDecoderTest, RestartReadsTheNextStripWithAFreshTable)
{
    std::mt19937 random(3);
    const std::vector<uint8_t> first = Content("scan", 70000, random);
    const std::vector<uint8_t> second = Content("runs", 30000, random);
    const std::vector<uint8_t> firstStrip = kv::test::LzwEncode(first);
    const std::vector<uint8_t> secondStrip = kv::test::LzwEncode(second);
    CLzwDecoder fast(firstStrip.data(), firstStrip.size());
    // Left in the middle of a string and of the table, as a reader leaves a strip it skips.
    std::vector<uint8_t> part(12345);
    ASSERT_EQ(fast.Decode(part.data(), part.size()), part.size());
    fast.Restart(secondStrip.data(), secondStrip.size());
    EXPECT_EQ(DecodeInPieces(fast, {999, 17}), second);
    fast.Restart(firstStrip.data(), firstStrip.size());
    EXPECT_EQ(DecodeInPieces(fast, {size_t{1} << 20}), first);
}
