// The lossless process (SOF3) in DIZI streams of three components, from a small encoder of
// the test's own: every predictor reproduces the picture exactly.
#include "imaging/MemoryFile.h"
#include "imaging/jpeg/JpegErrors.h"
#include "imaging/jpeg/JpegImageFile.h"
#include "imaging/jpeg/JpegTables.h"

#include "JpegTestSupport.h"

#include <gtest/gtest.h>

namespace kv::imaging {
namespace {

using namespace kv::jpeg;
using namespace kv::jpeg::test;

// Builds lossless JPEG streams in memory and checks that decoding gives back the source samples
// exactly. EncodeLossless writes the headers, predicts each sample from its neighbours through
// Predict, and passes the Huffman-coded differences to CBitWriter, which packs them high bit first
// and puts 0x00 after a 0xFF byte. Restart markers go straight into m_bytes, so Flush has to run
// first or pending bits would land behind the marker. The parameterised test decodes through both
// codec pipelines and through the image class; the refusal tests expect an error code instead.
class CBitWriter {
public:
    void Put(uint32_t nBits, int nLength)
    {
        for (int i = nLength - 1; i >= 0; --i) {
            m_nByte = static_cast<uint8_t>((m_nByte << 1) | ((nBits >> i) & 1));
            if (++m_nCount == 8)
                Emit();
        }
    }
    void Flush()
    {
        while (m_nCount != 0)
            Put(1, 1);
    }
    std::vector<uint8_t> m_bytes;

private:
    void Emit()
    {
        m_bytes.push_back(m_nByte);
        if (m_nByte == 0xFF)
            m_bytes.push_back(0x00);
        m_nByte = 0;
        m_nCount = 0;
    }
    uint8_t m_nByte = 0;
    int m_nCount = 0;
};

// The neighbours are left (ra), above (rb) and above left (rc). The shifts round down: for
// predictor 5, ra = 10, rb = 3 and rc = 8 give 10 + (-5 >> 1) = 7, where a division would give 8.
// Numbers outside 1 to 7 take the last formula, so the refusal test can still build its streams.
int32_t Predict(int nPredictor, int32_t ra, int32_t rb, int32_t rc)
{
    switch (nPredictor) {
    case 1: return ra;
    case 2: return rb;
    case 3: return rc;
    case 4: return ra + rb - rc;
    case 5: return ra + ((rb - rc) >> 1);
    case 6: return rb + ((ra - rc) >> 1);
    default: return (ra + rb) >> 1;
    }
}

// A lossless DIZI stream (colour type RGB) of a three-component picture.
std::vector<uint8_t> EncodeLossless(const Picture& p, int nPredictor, int nRestartRows, bool bDizi = true)
{
    // Codes of the Annex K luminance DC table (T.81 Figures C.1 and C.2).
    const HuffmanSpec& spec = kAnnexKLuminanceDc;
    uint32_t codes[16] = {};
    int lengths[16] = {};
    uint32_t nCode = 0;
    int nIndex = 0;
    // Codes of one length are consecutive, and the next length starts at the doubled value: after
    // the single 2-bit code 00 come 010 to 110, then 1110.
    for (int nLength = 1; nLength <= 16; ++nLength) {
        for (int i = 0; i < spec[static_cast<size_t>(nLength)]; ++i) {
            const int nSymbol = spec[static_cast<size_t>(17 + nIndex++)];
            codes[nSymbol] = nCode++;
            lengths[nSymbol] = nLength;
        }
        nCode <<= 1;
    }
    std::vector<uint8_t> s = {0xFF, 0xD8};
    if (bDizi)
        s.insert(s.end(), {0xFF, 0xE1, 0x00, 0x0A, 'D', 'I', 'Z', 'I', 0, 0x01, 0x00, 0x02});
    s.insert(s.end(),
             {0xFF, 0xC3, 0x00, 17, 8, static_cast<uint8_t>(p.nHeight >> 8), static_cast<uint8_t>(p.nHeight),
              static_cast<uint8_t>(p.nWidth >> 8), static_cast<uint8_t>(p.nWidth), 3, 1, 0x11, 0, 2, 0x11, 0, 3, 0x11,
              0});
    s.insert(s.end(), {0xFF, 0xC4, 0x00, 31, 0x00});
    s.insert(s.end(), spec.begin() + 1, spec.begin() + 17 + 12);
    // The interval counts MCUs, and with 1x1 sampling an MCU is one pixel, so two rows of 23
    // pixels give 46.
    const int32_t nInterval = nRestartRows * p.nWidth;
    if (nRestartRows != 0)
        s.insert(s.end(),
                 {0xFF, 0xDD, 0x00, 0x04, static_cast<uint8_t>(nInterval >> 8), static_cast<uint8_t>(nInterval)});
    // In a lossless scan the byte for the start of spectral selection carries the predictor
    // number.
    s.insert(s.end(), {0xFF, 0xDA, 0x00, 12, 3, 1, 0x00, 2, 0x00, 3, 0x00, static_cast<uint8_t>(nPredictor), 0, 0});
    CBitWriter bits;
    int nMarker = 0;
    auto at = [&](int32_t x, int32_t y, int c) -> int32_t {
        return p.samples[(static_cast<size_t>(y) * p.nWidth + x) * 3 + c];
    };
    bool bFresh = true;
    for (int32_t y = 0; y < p.nHeight; ++y) {
        if (nRestartRows != 0 && y > 0 && y % nRestartRows == 0) {
            bits.Flush();
            bits.m_bytes.insert(bits.m_bytes.end(), {0xFF, static_cast<uint8_t>(0xD0 + nMarker)});
            nMarker = (nMarker + 1) & 7;
            // The row after a restart is predicted like the first one: 128 for its first sample,
            // the left neighbour for the others.
            bFresh = true;
        }
        for (int32_t x = 0; x < p.nWidth; ++x) {
            for (int c = 0; c < 3; ++c) {
                int32_t nPrediction = 0;
                if (bFresh)
                    nPrediction = x == 0 ? 128 : at(x - 1, y, c);
                else if (x == 0)
                    nPrediction = at(0, y - 1, c);
                else
                    nPrediction = Predict(nPredictor, at(x - 1, y, c), at(x, y - 1, c), at(x - 1, y - 1, c));
                // Wraps the difference into -128 .. 127. Sample 250 with prediction 5 gives 245,
                // stored as -11; the decoder gets 250 back by taking 5 - 11 modulo 256.
                const int32_t nDiff = ((at(x, y, c) - nPrediction + 128) & 255) - 128;
                const int32_t nMagnitude = nDiff < 0 ? -nDiff : nDiff;
                int nCategory = 0;
                // The category is the bit length of the magnitude, 3 for a magnitude of 5. The
                // difference 5 is then written as 101 and -5 as -5 + 8 - 1 = 2, or 010.
                while ((1 << nCategory) <= nMagnitude)
                    ++nCategory;
                bits.Put(codes[nCategory], lengths[nCategory]);
                if (nCategory > 0)
                    bits.Put(static_cast<uint32_t>(nDiff >= 0 ? nDiff : nDiff + (1 << nCategory) - 1), nCategory);
            }
        }
        bFresh = false;
    }
    bits.Flush();
    s.insert(s.end(), bits.m_bytes.begin(), bits.m_bytes.end());
    s.insert(s.end(), {0xFF, 0xD9});
    return s;
}

struct LosslessCase {
    int nPredictor;
    int nRestartRows;
};

class Lossless : public ::testing::TestWithParam<LosslessCase> { };

TEST_P(Lossless, ReproducesThePictureExactly)
{
    const Picture source = MakePicture(23, 17, 3, 4);
    std::vector<uint8_t> stream = EncodeLossless(source, GetParam().nPredictor, GetParam().nRestartRows);
    for (bool bReference : {false, true}) {
        Picture decoded;
        ASSERT_EQ(DecodeResult(stream, decoded, bReference), 0);
        EXPECT_EQ(decoded.samples, source.samples);
    }
    CMemoryFile file;
    file.Attach(stream.data(), stream.size());
    CJpegImageFile image(kDpi72, kDpi72);
    image.ReadHeader(file);
    ImageFormat format;
    image.GetFormat(format);
    EXPECT_EQ(format.nPixelType, Rgb24);
    std::vector<uint8_t> rows;
    // The last region reaches past the 17 rows, so only one of its rows is compared. 69 is 23
    // pixels of three bytes, without row padding.
    for (int32_t nTop : {0, 8, 16}) {
        CImageBuffer buffer({23, 17, 0, nTop, 23, nTop + 8});
        image.ReadRegion(buffer);
        rows.insert(rows.end(), buffer.Pixels(), buffer.Pixels() + 69 * std::min(8, 17 - nTop));
    }
    EXPECT_EQ(rows, source.samples);
}

INSTANTIATE_TEST_SUITE_P(Predictors, Lossless,
                         ::testing::Values(LosslessCase{1, 0}, LosslessCase{2, 0}, LosslessCase{3, 0},
                                           LosslessCase{4, 0}, LosslessCase{5, 0}, LosslessCase{6, 0},
                                           LosslessCase{7, 0}, LosslessCase{1, 2}, LosslessCase{4, 3}));

TEST(LosslessRefusals, NeedTheDiziFormatAndAValidPredictor)
{
    const Picture source = MakePicture(8, 4, 3);
    EXPECT_EQ(HeaderResult(EncodeLossless(source, 1, 0, false)), kJpegErrProcessKind);
    EXPECT_EQ(HeaderResult(EncodeLossless(source, 0, 0)), kJpegErrPredictor);
    EXPECT_EQ(HeaderResult(EncodeLossless(source, 8, 0)), kJpegErrPredictor);
}

TEST(LosslessRefusals, WrongRestartMarker)
{
    auto stream = EncodeLossless(MakePicture(8, 6, 3), 1, 2);
    size_t n = ScanDataOffset(stream);
    // An 0xFF in the entropy data is followed by 0x00, so this pair can only be the first restart
    // marker.
    while (!(stream[n] == 0xFF && stream[n + 1] == 0xD0))
        ++n;
    stream[n + 1] = 0xD5;
    Picture decoded;
    EXPECT_EQ(DecodeResult(stream, decoded), kJpegErrRestartMarker);
}

}  // namespace
}  // namespace kv::imaging
