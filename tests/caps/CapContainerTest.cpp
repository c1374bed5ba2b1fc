// Container blocks: sizes, layouts, builders, readers, copies, search and the TW_FIX32 conversion.
#include "caps/CapCondition.h"
#include "caps/CapContainer.h"
#include "caps/CapRangeText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Copies the field out with memcpy, because the packed blocks put 32-bit fields at offsets such as
// 2, where a direct read would be misaligned. The offset and size must lie within the block.
template <typename T>
T FieldAt(HGLOBAL hBlock, std::size_t nOffset)
{
    T value{};
    std::memcpy(&value, static_cast<const std::uint8_t*>(hBlock) + nOffset, sizeof value);
    return value;
}

TW_UINT16 ThrownCode(const std::function<void()>& call)
{
    try {
        call();
    } catch (const CCapCondition& condition) {
        return condition.Code();
    }
    // Nothing was thrown: this value is none of the codes the tests expect, so a missing throw
    // fails the comparison. Other exception types pass through.
    return 0xFFFF;
}

struct ItemSizeCase {
    TW_UINT16 wType;
    TW_UINT16 wSize;
    // The block is 2 bytes of type plus the item, with at least 4 bytes for it: TWTY_INT8 gives 2
    // + 4 = 6, TWTY_STR32 gives 2 + 34 = 36. A type of size 0 still gives 6.
    std::size_t nOneValueBlock;
};

// TWAIN item types and their sizes.
constexpr ItemSizeCase kItemSizes[] = {
    {TWTY_INT8, 1, 6},    {TWTY_INT16, 2, 6},      {TWTY_INT32, 4, 6},      {TWTY_UINT8, 1, 6},   {TWTY_UINT16, 2, 6},
    {TWTY_UINT32, 4, 6},  {TWTY_BOOL, 2, 6},       {TWTY_FIX32, 4, 6},      {TWTY_FRAME, 16, 18}, {TWTY_STR32, 34, 36},
    {TWTY_STR64, 66, 68}, {TWTY_STR128, 130, 132}, {TWTY_STR255, 256, 258}, {13, 0, 6},           {0xFFFF, 0, 6},
};

TEST(CapContainer, ItemSizesAndOneValueBlocks)
{
    for (const auto& c : kItemSizes) {
        SCOPED_TRACE(c.wType);
        EXPECT_EQ(CapItemSize(c.wType), c.wSize);
        EXPECT_EQ(CapOneValueBlockSize(c.wType), c.nOneValueBlock);
        if (c.wSize != 0) {
            const CCapBlock block = CapNewOneValue(c.wType);
            EXPECT_EQ(GlobalSize(block.Get()), c.nOneValueBlock);
            EXPECT_EQ(FieldAt<TW_UINT16>(block.Get(), 0), c.wType);
        }
    }
}

TEST(CapContainer, ListBlocksHaveOneSpareByte)
{
    const TW_UINT16 items[3] = {7, 8, 9};
    const CCapBlock enumeration = CapNewEnumeration(TWTY_UINT16, 3, items);
    // 14 bytes of header, 3 items of 2 bytes and the spare byte.
    EXPECT_EQ(GlobalSize(enumeration.Get()), 21u);
    EXPECT_EQ(FieldAt<TW_UINT16>(enumeration.Get(), 0), TWTY_UINT16);
    EXPECT_EQ(FieldAt<TW_UINT32>(enumeration.Get(), 2), 3u);
    EXPECT_EQ(FieldAt<TW_UINT32>(enumeration.Get(), 6), 0u);
    EXPECT_EQ(FieldAt<TW_UINT32>(enumeration.Get(), 10), 0u);
    EXPECT_EQ(FieldAt<TW_UINT16>(enumeration.Get(), 14), 7);
    EXPECT_EQ(FieldAt<TW_UINT16>(enumeration.Get(), 18), 9);

    std::vector<TW_UINT16> ids(24);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        ids[i] = static_cast<TW_UINT16>(0x1000 + i);
    }
    const CCapBlock array = CapNewArray(TWTY_UINT16, 24, ids.data());
    // 6 + 24 * 2 + 1; the last item sits at 52 and 53, so byte 54 is the spare one.
    EXPECT_EQ(GlobalSize(array.Get()), 55u);
    EXPECT_EQ(FieldAt<TW_UINT32>(array.Get(), 2), 24u);
    EXPECT_EQ(FieldAt<TW_UINT16>(array.Get(), 6), 0x1000);
    EXPECT_EQ(FieldAt<TW_UINT16>(array.Get(), 6 + 23 * 2), 0x1017);
}

TEST(CapContainer, RangeBlockLayout)
{
    const CCapBlock range = CapNewRange(TWTY_UINT32, 1, 2, 3, 4);
    // A 2-byte type and five 4-byte values, with no spare byte.
    EXPECT_EQ(GlobalSize(range.Get()), 22u);
    EXPECT_EQ(FieldAt<TW_UINT16>(range.Get(), 0), TWTY_UINT32);
    EXPECT_EQ(FieldAt<TW_UINT32>(range.Get(), 2), 1u);
    EXPECT_EQ(FieldAt<TW_UINT32>(range.Get(), 6), 2u);
    EXPECT_EQ(FieldAt<TW_UINT32>(range.Get(), 10), 3u);
    EXPECT_EQ(FieldAt<TW_UINT32>(range.Get(), 14), 4u);
    // The fourth argument fills both the default at 14 and the current value at 18.
    EXPECT_EQ(FieldAt<TW_UINT32>(range.Get(), 18), 4u);

    const CCapBlock copy = CapCopyRange(range.Get());
    EXPECT_EQ(GlobalSize(copy.Get()), 22u);
    EXPECT_EQ(std::memcmp(copy.Get(), range.Get(), 22), 0);
}

// Whole is signed and Frac is added to it, so a negative fraction takes Whole down: -1.25 is
// -81920 in 65536ths, which is -2 * 65536 + 49152. 1.8 is 117964.8, rounded to 117965, which is
// 65536 + 52429.
struct Fix32Case {
    double dValue;
    TW_INT16 nWhole;
    TW_UINT16 wFrac;
};

// Rounding half away from zero, then Whole = v >> 16 and Frac = the low 16 bits.
constexpr Fix32Case kFix32Cases[] = {
    {1.8, 1, 52429}, {0.1, 0, 6554}, {-100, -100, 0}, {-0.5, -1, 32768},  {400, 400, 0},
    {0, 0, 0},       {255, 255, 0},  {10.0, 10, 0},   {-1.25, -2, 49152},
};

TEST(CapContainer, FloatToFix32)
{
    for (const auto& c : kFix32Cases) {
        SCOPED_TRACE(c.dValue);
        const TW_FIX32 fix = FloatToFix32(c.dValue);
        EXPECT_EQ(fix.Whole, c.nWhole);
        EXPECT_EQ(fix.Frac, c.wFrac);
    }
}

TEST(CapContainer, RangeTextsAreDecimalNumbers)
{
    // Leading blanks and a sign are accepted, reading stops at the first character that is not
    // part of the number, and text without a number gives 0 without an exception.
    EXPECT_DOUBLE_EQ(ParseRangeText("1.8"), 1.8);
    EXPECT_DOUBLE_EQ(ParseRangeText("-100"), -100);
    EXPECT_DOUBLE_EQ(ParseRangeText(" 10.0"), 10.0);
    EXPECT_DOUBLE_EQ(ParseRangeText("+4"), 4);
    EXPECT_DOUBLE_EQ(ParseRangeText("12abc"), 12);
    EXPECT_DOUBLE_EQ(ParseRangeText(""), 0);
    EXPECT_DOUBLE_EQ(ParseRangeText("abc"), 0);
}

TEST(CapContainer, OneValueCopiesByItemType)
{
    // Eight different numbers, so that swapped or dropped fields show up.
    const TW_FRAME frame{{1, 2}, {3, 4}, {5, 6}, {7, 8}};
    const CCapBlock hFrame = CapNewOneValue(TWTY_FRAME, &frame);
    const CCapBlock hFrameCopy = CapCopyOneValue(hFrame.Get());
    ASSERT_TRUE(hFrameCopy);
    EXPECT_EQ(GlobalSize(hFrameCopy.Get()), 18u);
    EXPECT_EQ(std::memcmp(static_cast<const std::uint8_t*>(hFrameCopy.Get()) + 2, &frame, 16), 0);

    char text[256] = {};
    // 255 characters and the closing zero fill the item, so a copy that stops short differs.
    std::memset(text, 'x', 255);
    const CCapBlock hText = CapNewOneValue(TWTY_STR255, text);
    const CCapBlock hTextCopy = CapCopyOneValue(hText.Get());
    ASSERT_TRUE(hTextCopy);
    EXPECT_EQ(std::memcmp(static_cast<const std::uint8_t*>(hTextCopy.Get()) + 2, text, 256), 0);

    const TW_INT8 nByte = -3;
    const CCapBlock hByte = CapNewOneValue(TWTY_INT8, &nByte);
    const CCapBlock hByteCopy = CapCopyOneValue(hByte.Get());
    EXPECT_EQ(FieldAt<TW_INT8>(hByteCopy.Get(), 2), -3);

    // An item type the standard does not define gives no block.
    const CCapBlock hUnknown = CapNewOneValue(42);
    EXPECT_FALSE(CapCopyOneValue(hUnknown.Get()));
}

TEST(CapContainer, ReadersCheckTheItemType)
{
    // 300 needs more than one byte; a reader that took only the low byte would answer 44.
    const TW_UINT16 wValue = 300;
    const TW_BOOL wTrue = TRUE;
    const CCapBlock hUInt16 = CapNewOneValue(TWTY_UINT16, &wValue);
    const CCapBlock hBool = CapNewOneValue(TWTY_BOOL, &wTrue);
    EXPECT_EQ(CapGetUInt16(hUInt16.Get()), 300);
    EXPECT_EQ(CapGetBool(hBool.Get()), TRUE);
    // Both types are 2 bytes wide, so only the type field tells them apart.
    EXPECT_EQ(ThrownCode([&] { CapGetUInt16(hBool.Get()); }), TWCC_BADVALUE);
    EXPECT_EQ(ThrownCode([&] { CapGetBool(hUInt16.Get()); }), TWCC_BADVALUE);
    EXPECT_EQ(ThrownCode([&] { CapGetUInt16(nullptr); }), TWCC_BADVALUE);
}

TEST(CapContainer, FindAndSelectItems)
{
    const TW_UINT16 items[] = {5, 6, 5, 7};
    const CCapBlock hEnum = CapNewEnumeration(TWTY_UINT16, 4, items);
    const TW_UINT16 wFive = 5, wSeven = 7, wNine = 9;
    EXPECT_EQ(CapFindItem(hEnum.Get(), &wFive), 2);  // searched from the last item
    EXPECT_EQ(CapFindItem(hEnum.Get(), &wSeven), 3);
    EXPECT_EQ(CapFindItem(hEnum.Get(), &wNine), -1);

    const CCapBlock hSeven = CapNewOneValue(TWTY_UINT16, &wSeven);
    // 7 is at index 3, so the current index at offset 6 becomes 3 and the default at 10 stays 0.
    EXPECT_EQ(CapSelectItem(hEnum.Get(), hSeven.Get()), TWCC_SUCCESS);
    EXPECT_EQ(FieldAt<TW_UINT32>(hEnum.Get(), 6), 3u);
    EXPECT_EQ(FieldAt<TW_UINT32>(hEnum.Get(), 10), 0u);

    const CCapBlock hNine = CapNewOneValue(TWTY_UINT16, &wNine);
    EXPECT_EQ(CapSelectItem(hEnum.Get(), hNine.Get()), TWCC_BADVALUE);
    // 5 is in the list, but as a TWTY_UINT16; the type must match as well as the value. After both
    // refusals the current index is still 3.
    const TW_UINT32 dwFive = 5;
    const CCapBlock hWrongType = CapNewOneValue(TWTY_UINT32, &dwFive);
    EXPECT_EQ(CapSelectItem(hEnum.Get(), hWrongType.Get()), TWCC_BADVALUE);
    EXPECT_EQ(FieldAt<TW_UINT32>(hEnum.Get(), 6), 3u);

    const CCapBlock hCopy = CapCopyEnumeration(hEnum.Get());
    EXPECT_EQ(GlobalSize(hCopy.Get()), GlobalSize(hEnum.Get()));
    // Header and items only, 22 bytes; the spare byte's content is not compared.
    EXPECT_EQ(std::memcmp(hCopy.Get(), hEnum.Get(), 14 + 4 * 2), 0);
}

TEST(CapContainer, ShortApplicationBlocksAreNotOverrun)
{
    // A TW_ONEVALUE header claiming a 256-byte string in a block of 4 bytes.
    void* pShort = std::malloc(4);
    // Only the type is filled in; taking it at its word would read 256 bytes from offset 2, far
    // past the end.
    const TW_UINT16 wType = TWTY_STR255;
    std::memcpy(pShort, &wType, sizeof wType);
    EXPECT_FALSE(CapCopyOneValue(pShort));
    char text[256] = {};
    // Same item type, so a comparison of types alone would let the short block through.
    const CCapBlock hEnum = CapNewEnumeration(TWTY_STR255, 1, text);
    EXPECT_EQ(CapSelectItem(hEnum.Get(), pShort), TWCC_BADVALUE);
    std::free(pShort);
}

}  // namespace
