// The TIFF reader's fax pages: memory follows the band, not the strip.
#include "imaging/fax/FaxLookup.h"
#include "imaging/tiff/TiffImageFile.h"
#include "support/tinytiff/TinyTiff.h"

#include "TestHelpers.h"

#include <gtest/gtest.h>

using namespace kv::imaging;
using kv::test::CBitWriter;
using kv::test::CTinyTiff;

TEST(TiffFaxTest, AVeryWideGroup3PageDecodesBandByBand)
{
    // As wide as the image model holds (a 13,107,200-pixel page is refused at the header) in
    // one strip of 24 rows: band by band the reader holds one band and the decoder's window.
    constexpr uint32_t kWidth = kMaxModelSide;
    CBitWriter bits;
    for (int r = 0; r < 24; ++r) {
        // White 64, black 3, then the EOL ends the row (the rest stays white).
        bits.Eol().Bits("11011").Bits("00110101").Bits("10");
    }
    CTinyTiff tiff;
    tiff.BilevelPage(static_cast<int32_t>(kWidth), 24, 1, 3).Strips({bits.Bytes()});
    auto pFile = kv::test::MemoryFileOf(tiff.Build());
    CTiffImageFile image;
    image.ReadHeader(*pFile);
    for (int32_t nTop = 0; nTop < 24; nTop += 8) {
        CImageBuffer band(ImageRegion{static_cast<int32_t>(kWidth), 24, 0, nTop, 64 + 8, nTop + 8});
        image.ReadRegion(band);
        for (int32_t r = 0; r < 8; ++r) {
            EXPECT_EQ(band.Row(r)[8], 0xE0) << "row " << nTop + r;
            EXPECT_EQ(band.Row(r)[7], 0x00) << "row " << nTop + r;
        }
    }
}
