// The Deflate strip decoder gives what zlib reads of a strip, whether the strip is asked for
// whole (inflated by libdeflate) or in pieces (by zlib), and whether its data are good,
// damaged, cut short or longer than asked.
#include "imaging/tiff/DeflateDecoder.h"

#include "CodedStrips.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

using namespace kv::imaging;

namespace {

// What zlib's stream inflater delivers of the data, at most nLimit bytes.
std::vector<uint8_t> ZlibReads(const std::vector<uint8_t>& data, size_t nLimit)
{
    std::vector<uint8_t> out(nLimit);
    z_stream stream{};
    inflateInit(&stream);
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    while (stream.avail_out > 0 && inflate(&stream, Z_NO_FLUSH) == Z_OK) { }
    out.resize(nLimit - stream.avail_out);
    inflateEnd(&stream);
    return out;
}

std::vector<uint8_t> DecodeInPieces(CStripDecoder& decoder, size_t nTotal, size_t nPiece)
{
    std::vector<uint8_t> out(nTotal);
    size_t nDone = 0;
    while (nDone < nTotal) {
        const size_t nAsk = std::min(nPiece, nTotal - nDone);
        const size_t nGot = decoder.Decode(out.data() + nDone, nAsk);
        nDone += nGot;
        if (nGot < nAsk) {
            break;
        }
    }
    out.resize(nDone);
    return out;
}

}  // namespace

TEST(DeflateDecoderTest, WholeOrInPiecesAStripGivesWhatZlibReads)
{
    std::mt19937 random(23);
    std::vector<uint8_t> rows(30000);
    for (size_t i = 0; i < rows.size(); ++i) {
        rows[i] = static_cast<uint8_t>(i % 700 < 300 ? i / 3 : random() % 5);
    }
    const std::vector<uint8_t> good = kv::test::DeflateEncode(rows);
    struct Case {
        std::string strName;
        std::vector<uint8_t> strip;
    };
    std::vector<Case> cases = {{"good", good}};
    cases.push_back({"cut short", {good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2)}});
    std::vector<uint8_t> damaged = good;
    damaged[damaged.size() / 3] ^= 0x5A;
    cases.push_back({"damaged", damaged});
    std::vector<uint8_t> checksum = good;
    checksum.back() ^= 1;
    cases.push_back({"wrong checksum", checksum});
    std::vector<uint8_t> trailing = good;
    trailing.insert(trailing.end(), {1, 2, 3, 4, 5});
    cases.push_back({"bytes after the stream", trailing});
    cases.push_back({"not Deflate", {0x78, 0x9C, 0xFF, 0xFF, 0xFF, 0xFF}});
    cases.push_back({"empty", {}});
    // Asked for exactly the strip's rows, for fewer (the strip holds more than its rows) and
    // for more (the strip holds fewer); whole, and in pieces.
    for (const Case& c : cases) {
        for (size_t nTotal : {rows.size(), rows.size() - 999, rows.size() + 999}) {
            const std::vector<uint8_t> expected = ZlibReads(c.strip, nTotal);
            for (size_t nPiece : {nTotal, size_t{1}, size_t{4096}, nTotal - 1}) {
                CDeflateDecoder decoder(c.strip.data(), c.strip.size());
                EXPECT_EQ(DecodeInPieces(decoder, nTotal, nPiece), expected)
                    << c.strName << ", " << nTotal << " bytes in pieces of " << nPiece;
            }
        }
    }
}

TEST(DeflateDecoderTest, EveryStripOfAPageAfterAnyOtherGivesWhatZlibReads)
{
    const std::vector<uint8_t> first(5000, 7);
    std::vector<uint8_t> second(8000);
    for (size_t i = 0; i < second.size(); ++i) {
        second[i] = static_cast<uint8_t>(i * 31 / 7);
    }
    const std::vector<uint8_t> firstStrip = kv::test::DeflateEncode(first);
    const std::vector<uint8_t> secondStrip = kv::test::DeflateEncode(second);
    CDeflateDecoder decoder(firstStrip.data(), firstStrip.size());
    // Half the first strip, then the second whole, then the first in pieces, then whole.
    EXPECT_EQ(DecodeInPieces(decoder, 2500, 2500), std::vector<uint8_t>(2500, 7));
    decoder.Restart(secondStrip.data(), secondStrip.size());
    EXPECT_EQ(DecodeInPieces(decoder, second.size(), second.size()), second);
    decoder.Restart(firstStrip.data(), firstStrip.size());
    EXPECT_EQ(DecodeInPieces(decoder, first.size(), 333), first);
    decoder.Restart(firstStrip.data(), firstStrip.size());
    EXPECT_EQ(DecodeInPieces(decoder, first.size(), first.size()), first);
    // Nothing more once a strip has ended.
    uint8_t n = 0;
    EXPECT_EQ(decoder.Decode(&n, 1), 0u);
}
