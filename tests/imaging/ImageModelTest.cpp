// Pixel type tables, formats, colour tables, library blocks and image buffer operations.
#include "imaging/ImageBuffer.h"
#include "imaging/ImageException.h"
#include "imaging/ImageModel.h"
#include "imaging/LibraryBlock.h"
#include "imaging/tiff/TiffImageFile.h"

#include <gtest/gtest.h>

using namespace kv::imaging;

namespace {

// One row of the expected table: a width and pixel type with the row size, samples and bits they
// must give.
struct RowBytesCase {
    int32_t nWidth;
    int32_t nType;
    int64_t nRowBytes;
    int32_t nSamples;
    int32_t nBitsPerSample;
};

}  // namespace

TEST(PixelTypeTest, RowBytesSamplesAndBitsFollowTheTable)
{
    // Rows round up to whole bytes: 9 bilevel pixels take 2 and 3 four-bit pixels also 2. Rgb16
    // has 3 samples of 5 bits but uses 2 bytes a pixel, so row size can't be worked out as samples
    // times bits.
    const RowBytesCase cases[] = {
        {9, Bilevel, 2, 1, 1},  {8, Bilevel, 1, 1, 1},  {3, Gray4, 2, 1, 4},  {5, Gray8, 5, 1, 8},
        {3, Palette4, 2, 1, 4}, {5, Palette8, 5, 1, 8}, {5, Rgb16, 10, 3, 5}, {5, Rgb24, 15, 3, 8},
        {5, Rgb32, 20, 4, 8},   {0, Rgb24, 0, 3, 8},
    };
    // No header has been read: these questions depend on the pixel type alone.
    const CTiffImageFile image;
    for (const RowBytesCase& c : cases) {
        EXPECT_EQ(RowBytesOf(c.nWidth, c.nType), c.nRowBytes) << c.nWidth << " " << c.nType;
        EXPECT_EQ(image.RowBytes(c.nWidth, c.nType), c.nRowBytes);
        EXPECT_EQ(image.SamplesPerPixel(c.nType), c.nSamples);
        EXPECT_EQ(image.BitsPerSample(c.nType), c.nBitsPerSample);
    }
}

TEST(PixelTypeTest, TypesOutsideOneToEightRaise3500)
{
    const CTiffImageFile image;
    for (int32_t nType : {0, 9, -1}) {
        try {
            image.RowBytes(10, nType);
            FAIL() << nType;
        } catch (const CImageException& e) {
            EXPECT_EQ(e.Code(), kImageErrPixelType);
        }
        EXPECT_THROW(image.BitsPerSample(nType), CImageException);
        EXPECT_THROW(image.SamplesPerPixel(nType), CImageException);
    }
}

TEST(ImageModelTest, TypeEightSetsUpAsRgb24)
{
    // Rgb32 is accepted but set up as three samples, so 10 pixels give 30 bytes a row, not 40.
    const ImageFormat format = MakeImageFormat(Rgb32, 10);
    EXPECT_EQ(format.nPixelType, Rgb24);
    EXPECT_EQ(format.nSamplesPerPixel, 3);
    EXPECT_EQ(format.nRowBytes, 30);
    EXPECT_EQ(format.nPlanes, 1);
}

TEST(ImageModelTest, StandardGrayTableAndEquality)
{
    const auto pGray = ColorTable::StandardGray();
    ASSERT_EQ(pGray->Count(), 256);
    EXPECT_EQ(pGray->Entry(200), (RgbEntry{200, 200, 200}));
    const auto pOther = ColorTable::StandardGray();
    EXPECT_TRUE(ColorTablesEqual(pGray.get(), pOther.get()));
    const ColorTable changed({{1, 2, 3}});
    EXPECT_FALSE(ColorTablesEqual(pGray.get(), &changed));
    EXPECT_FALSE(ColorTablesEqual(pGray.get(), nullptr));
    // Two missing tables don't count as equal; callers must handle that case themselves.
    EXPECT_FALSE(ColorTablesEqual(nullptr, nullptr));
}

TEST(LibraryBlockTest, SizeZeroingAndResize)
{
    CLibraryBlock block = CLibraryBlock::Require(10, true);
    EXPECT_EQ(block.Size(), 10u);
    EXPECT_EQ(block.Data()[9], 0);
    block.Data()[3] = 7;
    // Growing keeps the old contents, so byte 3 is still 7.
    ASSERT_TRUE(block.Resize(20));
    EXPECT_EQ(block.Size(), 20u);
    EXPECT_EQ(block.Data()[3], 7);
    ASSERT_TRUE(block.Resize(2));
    EXPECT_EQ(block.Size(), 2u);
    block.Free();
    EXPECT_TRUE(block.Empty());
}

TEST(ImageBufferTest, BlockHoldsRowsTimesRowBytesPlusOne)
{
    CImageBuffer buffer(ImageRegion{100, 100, 0, 8, 100, 16});
    // The region alone allocates nothing; the row size isn't known until SetFormat.
    EXPECT_EQ(buffer.Pixels(), nullptr);
    buffer.SetFormat(MakeImageFormat(Bilevel, 100));
    // 100 bilevel pixels take 13 bytes, so 8 rows need 104, plus one extra byte: 105.
    EXPECT_EQ(buffer.PixelBytes(), 13u * 8 + 1);
    uint8_t* pBefore = buffer.Pixels();
    // Four rows need 4 * 13 + 1 = 53 bytes, which fit in the 105 held, so the block is kept. The
    // 100 rows below need 1301, and the block is dropped instead of enlarged.
    buffer.SetRegion(ImageRegion{100, 100, 0, 16, 100, 20});
    EXPECT_EQ(buffer.Pixels(), pBefore);
    buffer.SetRegion(ImageRegion{100, 100, 0, 0, 100, 100});
    EXPECT_EQ(buffer.Pixels(), nullptr);
}

TEST(ImageBufferTest, InvertSwapAndFlipMirror)
{
    CImageBuffer rgb(ImageRegion{2, 2, 0, 0, 2, 2});
    rgb.SetFormat(MakeImageFormat(Rgb24, 2));
    const uint8_t pixels[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    std::copy(std::begin(pixels), std::end(pixels), rgb.Pixels());
    // Reverses the samples within each pixel: 1 2 3 4 5 6 becomes 3 2 1 6 5 4.
    rgb.SwapSampleOrder();
    EXPECT_EQ(rgb.Pixels()[0], 3);
    EXPECT_EQ(rgb.Pixels()[5], 4);
    rgb.FlipMirror(true, true);
    // After the flip row 1 comes first; the mirror puts its second pixel first.
    EXPECT_EQ(rgb.Pixels()[0], 12);
    EXPECT_EQ(rgb.Pixels()[3], 9);
    rgb.Invert();
    EXPECT_EQ(rgb.Pixels()[0], 255 - 12);

    CImageBuffer bits(ImageRegion{10, 1, 0, 0, 10, 1});
    bits.SetFormat(MakeImageFormat(Bilevel, 10));
    // Mirroring must allow for the 6 padding bits. Reversing both bytes alone would give 0x00
    // 0x03; the pixels have to move up 6 bits to 0x00 0xC0.
    bits.Pixels()[0] = 0xC0;  // pixels 0 and 1
    bits.Pixels()[1] = 0x00;
    bits.FlipMirror(true, false);
    EXPECT_EQ(bits.Pixels()[0], 0x00);
    EXPECT_EQ(bits.Pixels()[1], 0xC0);  // pixels 8 and 9

    CImageBuffer nibbles(ImageRegion{3, 1, 0, 0, 3, 1});
    nibbles.SetFormat(MakeImageFormat(Gray4, 3));
    // Pixels 1, 2, 3 become 3, 2, 1, and the unused low half of the second byte stays 0.
    nibbles.Pixels()[0] = 0x12;
    nibbles.Pixels()[1] = 0x30;
    nibbles.FlipMirror(true, false);
    EXPECT_EQ(nibbles.Pixels()[0], 0x32);
    EXPECT_EQ(nibbles.Pixels()[1], 0x10);
}
