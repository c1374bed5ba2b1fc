// Marker and segment handling: what ReadHeaders and Start accept and refuse.
#include "imaging/jpeg/JpegCodec.h"
#include "imaging/jpeg/JpegErrors.h"

#include "JpegTestSupport.h"

#include <gtest/gtest.h>

namespace kv::jpeg {
namespace {

using namespace test;

// Checks header reading by taking a good stream, changing a few bytes and comparing the resulting
// error code or codec state. This stream is encoded once and shared by reference, so a test copies
// it before Patched, Inserted or a direct write alters it. The refusal table holds functions that
// make the damaged streams, and MarkerRefusal runs each of them through HeaderResult. CodecFixture
// instead keeps a live codec, so that its tests can look at tables, densities, segments and colour
// type after ReadHeaders. The last tests call the library's own creation and definition functions
// without a stream.
const std::vector<uint8_t>& ColourStream()
{
    static const std::vector<uint8_t> s_stream = EncodeWithCjpeg(MakePicture(40, 24, 3), "-sample 2x2 -quality 80");
    return s_stream;
}

// Takes the stream by value, so the shared one stays unchanged and calls can be nested. An offset
// past the end throws from at() instead of writing outside the vector.
std::vector<uint8_t> Patched(std::vector<uint8_t> s, size_t nOffset, uint8_t nValue)
{
    s.at(nOffset) = nValue;
    return s;
}

std::vector<uint8_t> Sampled(const std::string& strSampling)
{
    return EncodeWithCjpeg(MakePicture(32, 32, 3), "-sample " + strSampling);
}

// One scan per component.
std::vector<uint8_t> SeparateScans(const std::string& strSampling)
{
    CTempFolder folder;
    // A scan script with one component index per entry, so each component gets a scan of its own.
    // The folder lives until cjpeg has read the file in the return statement.
    WriteFileBytes(folder.File("scans.txt"), {'0', ';', '1', ';', '2', ';'});
    return EncodeWithCjpeg(MakePicture(32, 32, 3), "-sample " + strSampling + " -scans " + folder.File("scans.txt"));
}

// The maker is a plain function pointer, which a lambda without captures converts to. Streams are
// therefore built when the test runs, not when the table is initialised.
struct Refusal {
    const char* pszName;
    std::vector<uint8_t> (*make)();
    int32_t nCode;
};

// Most entries keep the rest of the stream consistent, so that the expected code comes from the
// one check under test. The entry named Empty holds a single byte, half a marker, and has to
// report a read failure rather than a wrong start.
const Refusal kRefusals[] =
    {
        {"NotStartingWithSoi", [] { return Patched(ColourStream(), 1, 0xD9); }, kJpegErrNotJpeg},
        {"Empty", [] { return std::vector<uint8_t>{0xFF}; }, kJpegErrCannotRead},
        {"ExtendedSof1",
         [] {
    auto s = ColourStream();
    // Only the marker code changes; the length and the contents still form a valid baseline frame
    // header.
    return Patched(s, FindMarker(s, 0xC0) + 1, 0xC1);
         },
         kJpegErrUnsupportedProcess},
        {"ProgressiveSof2",
         [] {
    auto s = ColourStream();
    return Patched(s, FindMarker(s, 0xC0) + 1, 0xC2);
         },
         kJpegErrUnsupportedProcess},
              {"ArithmeticSof9",
               [] {
    auto s = ColourStream();
    return Patched(s, FindMarker(s, 0xC0) + 1, 0xC9);
               },
               kJpegErrUnsupportedProcess},
    {"ArithmeticConditioning",
     [] {
    auto s = ColourStream();
    return Inserted(s, FindMarker(s, 0xC0), {0xFF, 0xCC, 0x00, 0x04, 0x00, 0x11});
     },
     kJpegErrArithmetic},
    {"HeightZero",
     [] {
    auto s = ColourStream();
    const size_t n = FindMarker(s, 0xC0);
    // Bytes 5 and 6 after the marker's 0xFF are the height, high byte first. T.81 lets a later DNL
    // segment supply a height of zero, which is refused here.
    return Patched(Patched(s, n + 5, 0), n + 6, 0);
     },
     kJpegErrHeightZero},
    {"SixteenBitQuantTable",
     [] {
    auto s = ColourStream();
    // The high four bits of this byte give the precision and the low four the table number, so
    // 0x10 is table 0 with 16-bit values.
    return Patched(s, FindMarker(s, 0xDB) + 4, 0x10);
     },
     kJpegErrQuantPrecision},
    {"QuantTableNumberFour",
     [] {
    auto s = ColourStream();
    return Patched(s, FindMarker(s, 0xDB) + 4, 0x04);
     },
     kJpegErrQuantId},
    {"QuantValueZero",
     [] {
    auto s = ColourStream();
    return Patched(s, FindMarker(s, 0xDB) + 5, 0x00);
     },
     kJpegErrQuantValue},
    {"TwelveBlocksPerMcu",
     [] {
    auto s = Sampled("2x2");
    const size_t n = FindMarker(s, 0xC0);
    // Offsets 14 and 17 are the sampling factors of the second and third component. With 2x2 in
    // all three, an MCU would hold 4 + 4 + 4 = 12 blocks, above the limit of 10.
    return Patched(Patched(s, n + 14, 0x22), n + 17, 0x22);
     },
     kJpegErrSampling},
    {"TwelveBlocksInSeparateScans",
     [] {
    auto s = SeparateScans("2x2");
    const size_t n = FindMarker(s, 0xC0);
    // No scan here interleaves 12 blocks, yet the factors of the frame alone are enough for the
    // refusal.
    return Patched(Patched(s, n + 14, 0x22), n + 17, 0x22);
     },
     kJpegErrSampling},
    {"SamplingFactorThree", [] { return Sampled("3x1,1x1,1x1"); }, kJpegErrSampling},
    {"TwoComponents",
     [] {
    auto s = ColourStream();
    // The segment length still fits three components, so the count has to be judged before the
    // length for this code to come out.
    return Patched(s, FindMarker(s, 0xC0) + 9, 2);
     },
     kJpegErrComponentCount},
    {"FiveComponents",
     [] {
    auto s = ColourStream();
    return Patched(s, FindMarker(s, 0xC0) + 9, 5);
     },
     kJpegErrTooManyComponents},
    {"FrameLengthWrong",
     [] {
    auto s = ColourStream();
    return Patched(s, FindMarker(s, 0xC0) + 3, 18);
     },
     kJpegErrBadStream},
    {"ScanOfTwoComponents",
     [] {
    auto s = ColourStream();
    const size_t n = FindMarker(s, 0xDA);
    // The length is lowered to 6 + 2 * 2 = 10 as well, so that the count is what gets refused.
    // ScanLengthWrong changes the count alone and fails on the length.
    return Patched(Patched(s, n + 4, 2), n + 3, 10);
     },
     kJpegErrComponentCount},
    {"ScanLengthWrong",
     [] {
    auto s = ColourStream();
    return Patched(s, FindMarker(s, 0xDA) + 4, 2);
     },
     kJpegErrBadStream},
    {"TooManyHuffmanCodes",
     [] {
    auto s = ColourStream();
    // Sixteen counts start at offset 5, so this is the number of 16-bit codes. 255 of them on top
    // of the shorter codes exceed the 256 symbols a table can hold.
    return Patched(s, FindMarker(s, 0xC4) + 5 + 15, 0xFF);
     },
     kJpegErrTooManyCodes},
    {"HuffmanTableNumberFour",
     [] {
    auto s = ColourStream();
    return Patched(s, FindMarker(s, 0xC4) + 4, 0x04);
     },
     kJpegErrHuffmanId},
    {"AcTableTwo",
     [] {
    auto s = ColourStream();
    // Class 1, number 2: AC tables stop at number 1 here, while DC tables go up to 3.
    return Patched(s, FindMarker(s, 0xC4) + 4, 0x12);
     },
     kJpegErrHuffmanId},
    {"UndefinedDcTableSelected",
     [] {
    auto s = ColourStream();
    // Selects DC table 3, a number in range but with no definition in the stream.
    return Patched(s, FindMarker(s, 0xDA) + 6, 0x30);
     },
     kJpegErrHuffmanId},
    {"RestartSegmentTooLong",
     [] {
    auto s = ColourStream();
    return Inserted(s, FindMarker(s, 0xC0), {0xFF, 0xDD, 0x00, 0x05, 0x00, 0x01, 0x00});
     },
     kJpegErrBadStream},
    {"UnknownMarker",
     [] {
    auto s = ColourStream();
    return Inserted(s, FindMarker(s, 0xC0), {0xFF, 0xF0, 0x00, 0x02});
     },
     kJpegErrBadStream},
    {"SegmentLengthBelowTwo",
     [] {
    auto s = ColourStream();
    return Inserted(s, FindMarker(s, 0xC0), {0xFF, 0xFE, 0x00, 0x01});
     },
     kJpegErrBadStream},
    {"TruncatedInTables",
     [] {
    auto s = ColourStream();
    // Cuts the first quantisation table after 25 of its 64 values.
    s.resize(FindMarker(s, 0xDB) + 30);
    return s;
     },
     kJpegErrBadStream},
    {"GreyDizi",
     [] {
    auto s = ColourStream();
    // The last byte of the DIZI segment is the colour type. Type 1 is refused here, while type 3
    // is accepted further down.
    return Inserted(s, 2, {0xFF, 0xE1, 0x00, 0x0A, 'D', 'I', 'Z', 'I', 0, 0x01, 0x00, 0x01});
     },
     kJpegErrNotImplemented},
    {"JfifThumbnailSizeWrong",
     [] {
    auto s = ColourStream();
    const size_t n = FindMarker(s, 0xE0);
    // A thumbnail of 1 x 1 pixel needs three more bytes of RGB data than the segment length allows
    // for.
    return Patched(Patched(s, n + 16, 1), n + 17, 1);
     },
     kJpegErrBadStream},
    };

class MarkerRefusal : public ::testing::TestWithParam<Refusal> { };

TEST_P(MarkerRefusal, FailsWithItsCode)
{
    EXPECT_EQ(HeaderResult(GetParam().make()), GetParam().nCode);
}

INSTANTIATE_TEST_SUITE_P(Streams, MarkerRefusal, ::testing::ValuesIn(kRefusals),
                         [](const auto& testInfo) { return std::string(testInfo.param.pszName); });

TEST(MarkerAcceptance, MixedSamplingFactorsAreAccepted)
{
    // The two streams have 2 + 2 + 1 and 2 + 2 + 2 blocks per MCU. No single component carries
    // both of the largest factors, so none is sampled at full resolution.
    EXPECT_EQ(HeaderResult(Sampled("2x1,1x2,1x1")), 0);
    EXPECT_EQ(HeaderResult(Sampled("1x2,2x1,2x1")), 0);
}

// A codec with the library started, reading a stream of the test's own.
class CodecFixture : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(JpegStartLibrary(1)); }
    void TearDown() override
    {
        // The codec has to go before the library stops, and this runs after a failed assertion
        // too.
        m_pCodec.reset();
        JpegStopLibrary();
    }
    CJpegCodec& Read(std::vector<uint8_t> stream, bool bExpectOk = true)
    {
        m_data = std::move(stream);
        m_pStream = OpenMemoryStream(m_data.data(), static_cast<int32_t>(m_data.size()));
        m_pCodec = JpegCreateCodec(kCodecJfif);
        // The codec receives a bare pointer, so the bytes and the stream are kept as members for
        // as long as the codec is used.
        m_pCodec->SetMainStream(m_pStream.get());
        const int32_t nError = JpegErrorOf([&] { return m_pCodec->ReadHeaders(); });
        // The ASSERT macros need a function returning void, so this one only records the failure
        // and goes on.
        EXPECT_EQ(nError == 0, bExpectOk) << nError;
        return *m_pCodec;
    }
    std::vector<uint8_t> m_data;
    CodecStreamPtr m_pStream;
    CJpegCodecPtr m_pCodec;
};

TEST_F(CodecFixture, TablesOnlyStreamBecomesDiziTableSpecification)
{
    const auto& s = ColourStream();
    // Keeps everything before the frame header, which includes both quantisation tables, and
    // closes it with an end marker. The codec is created as JFIF and changes its kind while
    // reading.
    std::vector<uint8_t> tables(s.begin(), s.begin() + static_cast<long>(FindMarker(s, 0xC0)));
    tables.push_back(0xFF);
    tables.push_back(0xD9);
    CJpegCodec& codec = Read(tables);
    EXPECT_EQ(codec.m_nKind, kCodecDizi);
    EXPECT_EQ(codec.DataFormat(), kFormatTablesOnly);
    EXPECT_NE(codec.QuantTableAt(0), nullptr);
    EXPECT_NE(codec.QuantTableAt(1), nullptr);
}

struct DensityCase {
    uint8_t nUnits;
    uint16_t wX, wY;
    uint16_t wExpectedX, wExpectedY;
};

class JfifDensity : public CodecFixture, public ::testing::WithParamInterface<DensityCase> { };

TEST_P(JfifDensity, IsReportedInDotsPerInch)
{
    auto s = ColourStream();
    const size_t n = FindMarker(s, 0xE0);
    const DensityCase& c = GetParam();
    s[n + 11] = c.nUnits;
    s[n + 12] = static_cast<uint8_t>(c.wX >> 8);
    s[n + 13] = static_cast<uint8_t>(c.wX);
    s[n + 14] = static_cast<uint8_t>(c.wY >> 8);
    s[n + 15] = static_cast<uint8_t>(c.wY);
    CJpegCodec& codec = Read(s);
    EXPECT_EQ(codec.DensityUnit(), 1);
    EXPECT_EQ(codec.DensityX(), c.wExpectedX);
    EXPECT_EQ(codec.DensityY(), c.wExpectedY);
    EXPECT_EQ(codec.m_nKind, kCodecJfif);
}

// Unit 0 gives only an aspect ratio and is reported as 72. Unit 2 counts dots per centimetre: 118
// * 2.54 = 299.72, cut to 299.
INSTANTIATE_TEST_SUITE_P(Units, JfifDensity,
                         ::testing::Values(DensityCase{0, 1, 1, 72, 72}, DensityCase{1, 300, 200, 300, 200},
                                           DensityCase{2, 118, 118, 299, 299}));

TEST_F(CodecFixture, KeepsFifteenApplicationSegmentsAndSkipsTheRest)
{
    auto s = ColourStream();
    std::vector<uint8_t> segments;
    // The markers cycle through 0xE2 .. 0xEF, staying clear of the JFIF and DIZI segments at 0xE0
    // and 0xE1. The first data byte numbers the segments, so entry 14 shows that the earliest
    // fifteen are kept.
    for (int i = 0; i < 17; ++i) {
        const std::vector<uint8_t> one = {
            0xFF, static_cast<uint8_t>(0xE2 + (i % 14)), 0x00, 0x04, static_cast<uint8_t>(i), 0x55};
        segments.insert(segments.end(), one.begin(), one.end());
    }
    CJpegCodec& codec = Read(Inserted(s, 2, segments));
    ASSERT_EQ(codec.AppSegments().size(), 15u);
    EXPECT_EQ(codec.AppSegments()[14].data[0], 14);
    EXPECT_EQ(codec.AppSegments()[0].nMarker, 0xE2);
    // The stored length leaves out the two length bytes: 4 in the stream becomes 2.
    EXPECT_EQ(codec.AppSegments()[0].wLength, 2);
    EXPECT_TRUE(codec.Start());
}

TEST_F(CodecFixture, CommentAndRestartIntervalAreRead)
{
    auto s = ColourStream();
    s = Inserted(s, 2, {0xFF, 0xFE, 0x00, 0x05, 'a', 'b', 'c', 0xFF, 0xDD, 0x00, 0x04, 0x00, 0x07});
    CJpegCodec& codec = Read(s);
    EXPECT_EQ(std::string(codec.Comment().begin(), codec.Comment().end()), "abc");
    EXPECT_EQ(codec.m_wRestartInterval, 7);
    // Reading the interval also loads the countdown of the component, before any decoding starts.
    EXPECT_EQ(codec.Component(1).wRestartCountdown, 7);
}

TEST_F(CodecFixture, DiziSegmentSetsTheColourTypeAndKind)
{
    auto s = ColourStream();
    // Without the JFIF segment, the inserted DIZI segment alone decides the kind.
    s = WithoutSegments(s, 0xE0);
    CJpegCodec& codec = Read(Inserted(s, 2, {0xFF, 0xE1, 0x00, 0x0A, 'D', 'I', 'Z', 'I', 0, 0x01, 0x00, 0x03}));
    EXPECT_EQ(codec.m_nKind, kCodecDizi);
    EXPECT_EQ(codec.ColorType(), kColorYcc);
    EXPECT_TRUE(codec.Start());
}

TEST_F(CodecFixture, MarkerIsRequiredWhereOneBelongs)
{
    auto s = ColourStream();
    s[FindMarker(s, 0xDB)] = 0x00;  // the reader reads on as a frame header
    Read(s, false);
}

TEST(CodecObjects, NeedTheLibraryStarted)
{
    // Starts and stops are counted, so a test that ran earlier without a matching stop shows up
    // here.
    ASSERT_EQ(JpegStartCount(), 0);
    EXPECT_EQ(JpegErrorOf([&] { return JpegCreateCodec(kCodecJfif); }), kJpegErrNotStarted);
    EXPECT_EQ(JpegErrorOf([&] { return JpegCreateImage(kImagePixel); }), kJpegErrNotStarted);
    ASSERT_TRUE(JpegStartLibrary(0));
    EXPECT_EQ(JpegErrorOf([&] { return JpegCreateCodec(7); }), kJpegErrWrongFormat);
    CJpegCodecPtr pCodec = JpegCreateCodec(kCodecDizi);
    ASSERT_TRUE(pCodec);
    EXPECT_STREQ(JpegClassTag(pCodec->m_nKind), "DIZI");
    EXPECT_EQ(JpegErrorOf([&] { return JpegChangeKind(*pCodec, 0); }), kJpegErrWrongFormat);
    EXPECT_EQ(JpegErrorOf([&] { return pCodec->Start(); }), kJpegErrStream);
    pCodec.reset();
    JpegStopLibrary();
}

TEST(CodecObjects, TableDefinitionsCheckNumbersAndValues)
{
    ASSERT_TRUE(JpegStartLibrary(0));
    CJpegCodecPtr pCodec = JpegCreateCodec(kCodecJfif);
    int16_t values[64];
    std::fill(values, values + 64, int16_t{3});
    EXPECT_TRUE(JpegDefineQuantTable(*pCodec, values, 3));
    EXPECT_EQ(JpegErrorOf([&] { return JpegDefineQuantTable(*pCodec, values, 4); }), kJpegErrQuantId);
    values[5] = 0;
    EXPECT_EQ(JpegErrorOf([&] { return JpegDefineQuantTable(*pCodec, values, 0); }), kJpegErrQuantValue);
    // The layout is one unused byte, 16 counts and up to 256 symbols, 273 bytes in all. Here there
    // is a single code of one bit.
    uint8_t spec[273] = {};
    spec[1] = 1;
    // The result joins class and number as in the stream: class 1, number 1 gives 0x11.
    EXPECT_EQ(JpegDefineHuffmanTable(*pCodec, spec, 1, 1), 0x11u);
    EXPECT_EQ(JpegDefineHuffmanTable(*pCodec, spec, 0, 3), 0x03u);
    EXPECT_EQ(JpegErrorOf([&] { JpegDefineHuffmanTable(*pCodec, spec, 1, 2); }), kJpegErrHuffmanId);
    EXPECT_EQ(JpegErrorOf([&] { JpegDefineHuffmanTable(*pCodec, spec, 2, 0); }), kJpegErrHuffmanId);
    EXPECT_EQ(JpegErrorOf([&] { return pCodec->SetColorType(6); }), kJpegErrColorSpace);
    EXPECT_TRUE(pCodec->SetColorType(kColorFour));
    EXPECT_EQ(pCodec->ComponentCount(), 4);
    pCodec.reset();
    JpegStopLibrary();
}

}  // namespace
}  // namespace kv::jpeg
