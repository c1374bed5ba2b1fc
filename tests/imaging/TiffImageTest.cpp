// The TIFF page reader: accepted variants, refusals, resolution, regions, strips and pages.
#include "imaging/ImageException.h"
#include "imaging/fax/FaxLookup.h"
#include "imaging/tiff/TiffImageFile.h"
#include "imaging/tiff/TiffTags.h"
#include "support/tinytiff/TinyTiff.h"

#include "TestHelpers.h"

#include <gtest/gtest.h>

using namespace kv::imaging;
using kv::test::CBitWriter;
using kv::test::CTinyTiff;
using kv::test::MemoryFileOf;

namespace {

// One Group 3 row of a 16-pixel page: white a, black b, white rest (at least 1).
std::string G3Row(int nWhite, int nBlack)
{
    // T.4 white terminating codes 0 to 15 and black terminating codes 0 to 8.
    static const char* const kWhite[] = {"00110101", "000111", "0111",   "1000",  "1011",  "1100",
                                         "1110",     "1111",   "10011",  "10100", "00111", "01000",
                                         "001000",   "000011", "110100", "110101"};
    static const char* const kBlack[] = {"0000110111", "010", "11", "10", "011", "0011", "0010", "00011", "000101"};
    return std::string(kWhite[nWhite]) + kBlack[nBlack] + kWhite[16 - nWhite - nBlack];
}

// A memory file that counts its raw reads of a given size.
class CCountingMemoryFile : public CMemoryFile {
public:
    using CMemoryFile::CMemoryFile;
    size_t RawRead(void* pBuffer, size_t nCount) override
    {
        // Compares the size asked for, not the size delivered, and passes every read on unchanged.
        // Reads of other sizes go uncounted.
        if (nCount == m_nWatched) {
            ++m_nReads;
        }
        return CMemoryFile::RawRead(pBuffer, nCount);
    }
    // Set this after ReadHeader, so that header reads which happen to have the same size are not
    // counted.
    size_t m_nWatched = 0;
    int m_nReads = 0;
};

// The image is declared last and is therefore destroyed first, while the file it reads from still
// exists.
struct Opened {
    std::unique_ptr<CMemoryFile> pFile;
    std::unique_ptr<CTiffImageFile> pImage;
};

// Also used as a temporary, as in Open(cm).pImage->GetResolution(res): file and image then live
// until the end of that statement, so nothing taken from them by pointer may be kept longer.
Opened Open(const CTinyTiff& tiff)
{
    Opened o{MemoryFileOf(tiff.Build()), std::make_unique<CTiffImageFile>()};
    o.pImage->SetFileShared(true);
    o.pImage->ReadHeader(*o.pFile);
    return o;
}

// The code with which the header was refused, or 0 when the page was accepted. Only
// CImageException is caught; another exception fails the calling test.
int32_t HeaderError(const CTinyTiff& tiff)
{
    try {
        Open(tiff);
    } catch (const CImageException& e) {
        return e.Code();
    }
    return 0;
}

// A 16 x 2 uncompressed bilevel page, rows 0xF0 0x0F and 0x00 0xFF.
CTinyTiff Bilevel16(int32_t nPhotometric)
{
    // Two bytes a row and four in the strip, exactly what an uncompressed page of this size needs.
    // Many tests below start from this page and change a tag or two.
    CTinyTiff tiff;
    tiff.BilevelPage(16, 2, nPhotometric).Strips({{0xF0, 0x0F, 0x00, 0xFF}});
    return tiff;
}

}  // namespace

TEST(TiffImageTest, WhiteIsZeroBilevelIsInvertedBlackIsZeroIsNot)
{
    Opened white = Open(Bilevel16(0));
    ImageFormat format;
    white.pImage->GetFormat(format);
    EXPECT_EQ(format.nPixelType, Bilevel);
    EXPECT_EQ(format.nRowBytes, 2);
    EXPECT_EQ(format.nSamplesPerPixel, 1);
    // Photometric 0 stores white as 0, so each byte comes back inverted: 0xF0 becomes 0x0F.
    EXPECT_EQ(kv::test::ReadAllRows(*white.pImage), (std::vector<uint8_t>{0x0F, 0xF0, 0xFF, 0x00}));
    Opened black = Open(Bilevel16(1));
    EXPECT_EQ(kv::test::ReadAllRows(*black.pImage), (std::vector<uint8_t>{0xF0, 0x0F, 0x00, 0xFF}));
    ImageBounds bounds;
    black.pImage->GetBounds(bounds);
    EXPECT_EQ(bounds.nRight, 16);
    EXPECT_EQ(bounds.nBottom, 2);
    // Two rows of two bytes.
    EXPECT_EQ(black.pImage->DataSize(), 4);
    EXPECT_EQ(black.pImage->FormatKind(), kFormatKindTiff);
}

TEST(TiffImageTest, UncompressedFillOrderTwoIsReadWithEachByteReversed)
{
    // The rows of Bilevel16 with each byte's bits stored least significant first.
    CTinyTiff tiff;
    // Reversed, 0x0F is 0xF0; 0x00 and 0xFF are the same both ways, so only the first row can
    // reveal a missing reversal.
    tiff.BilevelPage(16, 2, 1).Short(kTagFillOrder, {2}).Strips({{0x0F, 0xF0, 0x00, 0xFF}});
    Opened o = Open(tiff);
    EXPECT_EQ(kv::test::ReadAllRows(*o.pImage), (std::vector<uint8_t>{0xF0, 0x0F, 0x00, 0xFF}));
    // A region starting at column 3 goes through the row-by-row path.
    CImageBuffer buffer(ImageRegion{16, 2, 3, 0, 16, 1});
    o.pImage->ReadRegion(buffer);
    // Row 0 is 11110000 00001111. From column 3 on it reads 10000000 01111, so the first byte is
    // 0x80 and the last five pixels give 0x78. The mask leaves out the three bits beyond the
    // region.
    EXPECT_EQ(buffer.Pixels()[0], 0x80);
    EXPECT_EQ(buffer.Pixels()[1] & 0xF8, 0x78);
}

TEST(TiffImageTest, ResolutionFromTagsUnitsAndDefaults)
{
    CTinyTiff cm = Bilevel16(1);
    // Unit 3 is the centimetre. 80 per cm is 203.2 per inch, and times 65536 this gives
    // 13,316,915.2, cut to a whole number. 160/2 must give the same, so the denominator counts.
    cm.Rational(kTagXResolution, 80, 1).Rational(kTagYResolution, 160, 2).Short(kTagResolutionUnit, {3});
    Resolution res;
    Open(cm).pImage->GetResolution(res);
    EXPECT_EQ(res.nX, 13316915);
    EXPECT_EQ(res.nY, 13316915);

    CTinyTiff inch = Bilevel16(1);
    inch.Rational(kTagXResolution, 200, 1).Short(kTagResolutionUnit, {2});
    Open(inch).pImage->GetResolution(res);
    EXPECT_EQ(res.nX, 200 * 65536);
    // This page has no YResolution tag, so the default is used; the value for X is not borrowed.
    EXPECT_EQ(res.nY, kDpi72);
}

TEST(TiffImageTest, DescriptionIsCopiedWithItsLength)
{
    CTinyTiff tiff = Bilevel16(1);
    tiff.Ascii(kTagImageDescription, "page one");
    Opened o = Open(tiff);
    EXPECT_EQ(o.pImage->Description(), "page one");
    // The length counts the terminating zero that the text itself does not show: 8 + 1.
    EXPECT_EQ(o.pImage->DescriptionLength(), 9);
}

TEST(TiffImageTest, RefusalsCarryTheirCodes)
{
    struct Case {
        const char* szName;
        void (*pChange)(CTinyTiff&);
        int32_t nCode;
    };
    const Case cases[] =
        {
            {"compression 2", [](CTinyTiff& t) { t.Short(kTagCompression, {2}); }, kImageErrCompression},
            {"LZW in the old bit order",
             [](CTinyTiff& t) {
        t.Short(kTagCompression, {5}).Strips({{0x00, 0x01, 0x02, 0x40}});
             },
             kImageErrCompression},
            {"floating-point predictor", [](CTinyTiff& t) { t.Short(kTagCompression, {5}).Short(kTagPredictor, {3}); },
             kImageErrCompression},
            {"predictor on 1-bit samples",
             [](CTinyTiff& t) { t.Short(kTagCompression, {8}).Short(kTagPredictor, {2}); }, kImageErrCompression},
            {"unknown predictor", [](CTinyTiff& t) { t.Short(kTagCompression, {8}).Short(kTagPredictor, {7}); },
             kImageErrCompression},
            {"uncompressed strip announced short of its rows",
             [](CTinyTiff& t) {
        t.Strips({{0xF0, 0x0F, 0x00}});
             },
             kImageErrStructure},
               {"16 bits per sample LZW",
                [](CTinyTiff& t) { t.Short(kTagCompression, {5}).Short(kTagBitsPerSample, {16}); },
                kImageErrUnsupportedLayout},
               {"no StripByteCounts",
                [](CTinyTiff& t) {
        t.Strips({{0, 0, 0, 0}}, false).Long(kTagStripOffsets, {8});
                },
                kImageErrStructure},
        {"4 bits per sample", [](CTinyTiff& t) { t.Short(kTagBitsPerSample, {4}); }, kImageErrUnsupportedLayout},
        {"photometric 4", [](CTinyTiff& t) { t.Short(kTagPhotometric, {4}); }, kImageErrUnsupportedLayout},
        {"no photometric", [](CTinyTiff& t) { t.Remove(kTagPhotometric).Short(kTagBitsPerSample, {1}); },
         kImageErrUnsupportedLayout},
        {"YCbCr uncompressed", [](CTinyTiff& t) { t.Short(kTagPhotometric, {6}).Short(kTagBitsPerSample, {8}); },
         kImageErrCompression},
        {"G3 uncompressed mode", [](CTinyTiff& t) { t.Short(kTagCompression, {3}).Long(kTagT4Options, {3}); },
         kImageErrCompression},
        {"G4 uncompressed mode", [](CTinyTiff& t) { t.Short(kTagCompression, {4}).Long(kTagT6Options, {2}); },
         kImageErrCompression},
        {"Group 3 on 8-bit grey", [](CTinyTiff& t) { t.Short(kTagCompression, {3}).Short(kTagBitsPerSample, {8}); },
         kImageErrCompression},
        {"Group 4 on 8-bit grey", [](CTinyTiff& t) { t.Short(kTagCompression, {4}).Short(kTagBitsPerSample, {8}); },
         kImageErrCompression},
        {"Group 4 on RGB",
         [](CTinyTiff& t) {
        t.Short(kTagCompression, {4})
            .Short(kTagPhotometric, {2})
            .Short(kTagBitsPerSample, {8, 8, 8})
            .Short(kTagSamplesPerPixel, {3});
         },
         kImageErrCompression},
        {"1-bit palette", [](CTinyTiff& t) { t.Short(kTagPhotometric, {3}).Short(kTagBitsPerSample, {1}); },
         kImageErrUnsupportedLayout},
        {"zero width", [](CTinyTiff& t) { t.Long(kTagImageWidth, {0}); }, kImageErrStructure},
        {"strip beyond the file",
         [](CTinyTiff& t) { t.Strips({{0}}, false).Long(kTagStripOffsets, {999999}).Long(kTagStripByteCounts, {4}); },
         kImageErrStructure},
        {"too few strips", [](CTinyTiff& t) { t.Short(kTagRowsPerStrip, {1}); }, kImageErrStructure},
        {"planar RGB",
         [](CTinyTiff& t) {
        t.Short(kTagPhotometric, {2})
            .Short(kTagBitsPerSample, {8, 8, 8})
            .Short(kTagSamplesPerPixel, {3})
            .Short(kTagPlanarConfiguration, {2});
         },
         kImageErrUnsupportedLayout},
        {"huge rows",
         [](CTinyTiff& t) {
        t.Long(kTagImageWidth, {0x7FFFFFFF}).Short(kTagPhotometric, {2}).Short(kTagBitsPerSample, {8});
         },
         kImageErrStructure},
        };
    for (const Case& c : cases) {
        CTinyTiff tiff = Bilevel16(1);
        c.pChange(tiff);
        EXPECT_EQ(HeaderError(tiff), c.nCode) << c.szName;
    }
    std::vector<uint8_t> bytes = Bilevel16(1).Build();
    bytes[1] = 'M';
    auto pFile = MemoryFileOf(bytes);
    CTiffImageFile image;
    try {
        image.ReadHeader(*pFile);
        FAIL();
    } catch (const CImageException& e) {
        EXPECT_EQ(e.Code(), kImageErrByteOrder);
    }
    EXPECT_EQ(image.File(), nullptr);
    CImageBuffer buffer(ImageRegion{16, 2, 0, 0, 16, 2});
    EXPECT_THROW(image.ReadRegion(buffer), CImageException);
}

TEST(TiffImageTest, JpegPagesPassTheHeaderButCannotBeReadYet)
{
    CTinyTiff tiff;
    tiff.Page()
        .Long(kTagImageWidth, {8})
        .Long(kTagImageLength, {8})
        .Short(kTagCompression, {7})
        .Short(kTagPhotometric, {6})
        .Short(kTagBitsPerSample, {8, 8, 8})
        .Short(kTagSamplesPerPixel, {3})
        .Strips({{0xFF, 0xD8, 0xFF, 0xD9}, {1, 2}});
    Opened o = Open(tiff);
    ImageFormat format;
    o.pImage->GetFormat(format);
    EXPECT_EQ(format.nPixelType, Rgb24);
    EXPECT_EQ(o.pImage->StripCount(), 2);
    std::unique_ptr<CMemoryFile> pStrip = o.pImage->StripToMemoryFile(1);
    ASSERT_NE(pStrip, nullptr);
    EXPECT_EQ(pStrip->Size(), 4);
    EXPECT_EQ(pStrip->DataPointer()[1], 0xD8);
    EXPECT_EQ(o.pImage->StripToMemoryFile(2)->Size(), 2);
    EXPECT_THROW(o.pImage->StripToMemoryFile(3), CImageException);
    EXPECT_EQ(Open(Bilevel16(1)).pImage->StripToMemoryFile(1), nullptr);
}

TEST(TiffImageTest, GrayRgbRgbaAndPalettePages)
{
    CTinyTiff gray;
    gray.Page()
        .Long(kTagImageWidth, {3})
        .Long(kTagImageLength, {1})
        .Short(kTagPhotometric, {0})
        .Short(kTagBitsPerSample, {8})
        .Strips({{0, 100, 255}});
    Opened g = Open(gray);
    ImageFormat format;
    g.pImage->GetFormat(format);
    EXPECT_EQ(format.nPixelType, Gray8);
    ASSERT_NE(format.pColorTable, nullptr);
    EXPECT_EQ(format.pColorTable->Count(), 256);
    EXPECT_EQ(kv::test::ReadAllRows(*g.pImage), (std::vector<uint8_t>{255, 155, 0}));

    CTinyTiff rgba;
    rgba.Page()
        .Long(kTagImageWidth, {2})
        .Long(kTagImageLength, {2})
        .Short(kTagPhotometric, {2})
        .Short(kTagBitsPerSample, {8, 8, 8, 8})
        .Short(kTagSamplesPerPixel, {4})
        .Short(kTagRowsPerStrip, {1})
        .Strips({{1, 2, 3, 99, 4, 5, 6, 99}, {7, 8, 9, 99, 10, 11, 12, 99}});
    Opened r = Open(rgba);
    r.pImage->GetFormat(format);
    EXPECT_EQ(format.nPixelType, Rgb24);
    EXPECT_EQ(format.nSamplesPerPixel, 3);
    EXPECT_EQ(kv::test::ReadAllRows(*r.pImage), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    // A region starting at column 1 skips one whole file pixel.
    CImageBuffer right(ImageRegion{2, 2, 1, 1, 2, 2});
    r.pImage->ReadRegion(right);
    EXPECT_EQ(right.Pixels()[0], 10);
    EXPECT_EQ(right.Pixels()[2], 12);

    std::vector<uint32_t> map(768, 0);
    map[1] = 0xFF00;          // red of entry 1
    map[256 + 2] = 0x1234;    // green of entry 2
    map[512 + 255] = 0xAB00;  // blue of entry 255
    CTinyTiff palette;
    palette.Page()
        .Long(kTagImageWidth, {2})
        .Long(kTagImageLength, {1})
        .Short(kTagPhotometric, {3})
        .Short(kTagBitsPerSample, {8})
        .Short(kTagColorMap, map)
        .Strips({{1, 255}});
    Opened p = Open(palette);
    p.pImage->GetFormat(format);
    EXPECT_EQ(format.nPixelType, Palette8);
    ASSERT_NE(format.pColorTable, nullptr);
    EXPECT_EQ(format.pColorTable->Count(), 256);
    EXPECT_EQ(format.pColorTable->Entry(1), (RgbEntry{0xFF, 0, 0}));
    EXPECT_EQ(format.pColorTable->Entry(2), (RgbEntry{0, 0x12, 0}));
    EXPECT_EQ(format.pColorTable->Entry(255), (RgbEntry{0, 0, 0xAB}));
    EXPECT_EQ(kv::test::ReadAllRows(*p.pImage), (std::vector<uint8_t>{1, 255}));
}

TEST(TiffImageTest, RegionsWithNegativeOriginsAndOddColumns)
{
    Opened o = Open(Bilevel16(1));
    // left -8: the first image pixel lands at the start of the buffer's second byte.
    CImageBuffer shifted(ImageRegion{16, 2, -8, -1, 8, 2});
    o.pImage->ReadRegion(shifted);
    // The region is 16 pixels wide and 3 rows high, so bytes 0 and 1 are row -1, bytes 2 and 3 row
    // 0, and bytes 4 and 5 row 1.
    ASSERT_EQ(shifted.GetFormat().nRowBytes, 2);
    EXPECT_EQ(shifted.Pixels()[0], 0x00);  // row -1 and columns -8..-1: untouched
    EXPECT_EQ(shifted.Pixels()[1], 0x00);
    EXPECT_EQ(shifted.Pixels()[2], 0x00);
    EXPECT_EQ(shifted.Pixels()[3], 0xF0);
    EXPECT_EQ(shifted.Pixels()[5], 0x00);
    // Columns 3 to 11 of row 0 (11110000 00001111 -> 1000 0000 0).
    CImageBuffer odd(ImageRegion{16, 2, 3, 0, 12, 1});
    o.pImage->ReadRegion(odd);
    // Nine pixels need a second byte, of which only the top bit belongs to the region.
    ASSERT_EQ(odd.GetFormat().nRowBytes, 2);
    EXPECT_EQ(odd.Pixels()[0], 0x80);
    EXPECT_EQ(odd.Pixels()[1] & 0x80, 0x00);
    // Left -3: the pixels shift right by three bits.
    CImageBuffer left(ImageRegion{16, 2, -3, 1, 13, 2});
    o.pImage->ReadRegion(left);
    // Three empty columns come first, then columns 0 to 12 of 00000000 11111111. The second byte
    // holds columns 5 to 12, 00011111.
    EXPECT_EQ(left.Pixels()[0], 0x00);
    EXPECT_EQ(left.Pixels()[1], 0x1F);
    // A band past the last row delivers only the rows that exist.
    CImageBuffer tail(ImageRegion{16, 2, 0, 1, 16, 9});
    o.pImage->ReadRegion(tail);
    EXPECT_EQ(tail.Pixels()[0], 0x00);
    EXPECT_EQ(tail.Pixels()[1], 0xFF);
    // The region asks for rows 1 to 8 but the page ends with row 1, so the buffer's second row
    // stays 0.
    EXPECT_EQ(tail.Pixels()[2], 0x00);
}

TEST(TiffImageTest, ShortStripDeliversWhatTheFileHolds)
{
    CTinyTiff tiff;
    // The strip announces the 8 bytes of its rows, at the end of the file, which ends after 3.
    tiff.BilevelPage(16, 4, 1).Long(kTagStripOffsets, {0}).Long(kTagStripByteCounts, {8});
    // The first build, with 0 as the offset, only measures the file. A single LONG sits inside its
    // entry, so writing the real offset does not change the size, and the strip begins exactly
    // where the file now ends.
    tiff.Long(kTagStripOffsets, {static_cast<uint32_t>(tiff.Build().size())});
    std::vector<uint8_t> bytes = tiff.Build();
    bytes.insert(bytes.end(), {0xAA, 0xBB, 0xCC});
    auto pFile = MemoryFileOf(bytes);
    CTiffImageFile image;
    // The header is accepted although the strip runs past the end of the file; a strip that starts
    // beyond the end is refused, as in the refusal cases.
    image.ReadHeader(*pFile);
    CImageBuffer band(ImageRegion{16, 4, 0, 0, 16, 4});
    image.ReadRegion(band);
    EXPECT_EQ(band.Pixels()[0], 0xAA);
    // Row 0 is 0xAA 0xBB, and the third byte is the first half of row 1: a partly held row is
    // delivered too.
    EXPECT_EQ(band.Pixels()[2], 0xCC);
}

TEST(TiffImageTest, G3StripsDecodeOnceAndBandsCrossThem)
{
    // Two strips of 64 rows; row r has a black run of 1 + r % 8 pixels from column r % 7.
    std::vector<std::vector<uint8_t>> strips;
    for (int s = 0; s < 2; ++s) {
        CBitWriter bits;
        for (int r = 64 * s; r < 64 * s + 64; ++r) {
            bits.Eol().Bits(G3Row(r % 7, 1 + r % 8));
        }
        strips.push_back(bits.Bytes());
    }
    CTinyTiff tiff;
    tiff.BilevelPage(16, 128, 1, 3).Short(kTagRowsPerStrip, {64}).Strips(strips);
    Opened o = Open(tiff);
    const std::vector<uint8_t> rows = kv::test::ReadAllRows(*o.pImage, 8);
    ASSERT_EQ(rows.size(), 256u);
    for (int r = 0; r < 128; ++r) {
        const int nFrom = r % 7;
        const int nTo = nFrom + 1 + r % 8;
        for (int x = 0; x < 16; ++x) {
            const bool bBlackBit = (rows[2 * r + x / 8] >> (7 - x % 8)) & 1;
            // Photometric 1: decoded black stays 1.
            EXPECT_EQ(bBlackBit, x >= nFrom && x < nTo) << "row " << r << " col " << x;
        }
    }
    // Read top to bottom in bands of 8 rows, each strip is read (and decoded) once.
    const std::vector<uint8_t> bytes = tiff.Build();
    CCountingMemoryFile counting(bytes.size());
    counting.Open(OpenMode::ReadWrite);
    counting.Write(bytes.data(), bytes.size());
    CTiffImageFile again;
    again.ReadHeader(counting);
    ASSERT_EQ(strips[0].size(), strips[1].size());
    counting.m_nWatched = strips[0].size();
    EXPECT_EQ(kv::test::ReadAllRows(again, 8), rows);
    EXPECT_EQ(counting.m_nReads, 2);
    // Rows 64 to 71 come from the second strip; re-reading rows of the cached strip works too.
    CImageBuffer band(ImageRegion{16, 128, 0, 60, 16, 72});
    o.pImage->ReadRegion(band);
    EXPECT_EQ(std::vector<uint8_t>(band.Pixels(), band.Pixels() + 24),
              std::vector<uint8_t>(rows.begin() + 120, rows.begin() + 144));
    CImageBuffer shifted(ImageRegion{16, 128, -8, 100, 8, 101});
    o.pImage->ReadRegion(shifted);
    EXPECT_EQ(shifted.Pixels()[1], rows[200]);
}

TEST(TiffImageTest, PagesAreWalkedAndLoopsEnd)
{
    CTinyTiff tiff;
    for (int n = 1; n <= 3; ++n) {
        // Page n is 8 x n pixels wide, so its width tells which page has been read.
        tiff.BilevelPage(8 * n, 1, 1).Strips({std::vector<uint8_t>(static_cast<size_t>(n), 0xFF)});
    }
    auto pFile = MemoryFileOf(tiff.Build());
    CTiffImageFile image;
    image.ReadHeader(*pFile);
    int nPages = 1;
    // SelectPage only chooses the page; ReadHeader must follow before its bounds or next link are
    // asked for. An offset of 0 ends the chain.
    for (int64_t nNext = image.NextPageOffset(); nNext != 0; nNext = image.NextPageOffset()) {
        image.ResetDecoders();
        image.SelectPage(nNext, 0);
        image.ReadHeader(*pFile);
        ++nPages;
        ImageBounds bounds;
        image.GetBounds(bounds);
        EXPECT_EQ(bounds.nRight, 8 * nPages);
    }
    EXPECT_EQ(nPages, 3);

    // A last page that links back to the first ends the chain instead of looping.
    std::vector<uint8_t> bytes = tiff.Build();
    // The image still stands on the last page, so this is the position of the link that ends the
    // chain.
    const CTiffDirectory* pDir = image.Directory();
    const auto nLink = static_cast<size_t>(pDir->NextOffsetPosition());
    // Bytes 4 and 5 of the header are the low half of the first directory's offset; copying them
    // makes page 3 point back to page 1.
    bytes[nLink] = bytes[4];
    bytes[nLink + 1] = bytes[5];
    auto pLooped = MemoryFileOf(bytes);
    CTiffImageFile looped;
    looped.ReadHeader(*pLooped);
    nPages = 1;
    // The limit of 10 pages makes a reader that does follow the loop fail the count below, not
    // hang the test.
    for (int64_t nNext = looped.NextPageOffset(); nNext != 0 && nPages < 10; nNext = looped.NextPageOffset()) {
        looped.SelectPage(nNext, 0);
        looped.ReadHeader(*pLooped);
        ++nPages;
    }
    EXPECT_EQ(nPages, 3);

    // A link past the end of the file ends the chain after the pages that exist.
    bytes[nLink] = 0xF0;
    // The link now reads 0xFFF0, far beyond this small file. It must end the chain quietly,
    // without an exception, so that the three good pages remain usable.
    bytes[nLink + 1] = 0xFF;
    auto pCut = MemoryFileOf(bytes);
    CTiffImageFile cut;
    cut.ReadHeader(*pCut);
    nPages = 1;
    for (int64_t nNext = cut.NextPageOffset(); nNext != 0 && nPages < 10; nNext = cut.NextPageOffset()) {
        cut.SelectPage(nNext, 0);
        cut.ReadHeader(*pCut);
        ++nPages;
    }
    EXPECT_EQ(nPages, 3);
}
