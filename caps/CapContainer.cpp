/*
 * Builds, reads, copies and searches capability containers held as raw global-memory blocks,
 * addressing fields by byte offset so that the bounds checks of CBlockLock apply. The builders
 * allocate zero-filled memory, lock it, write the item type, the header and the items, and return
 * a CCapBlock that owns the result. Selection ties the parts together: the offered item is copied
 * out, looked up byte by byte in the held list, and its index stored as the current one. No state
 * is kept between calls; it lives in the blocks that are passed in and returned.
 */
#include "caps/CapContainer.h"

#include "caps/CapCondition.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

// The code below reaches fields only through the offset constants, so these checks tie them to the
// packed protocol structures. A range, for example, is a 2-byte type followed by five 4-byte
// fields, 22 bytes with no padding; default alignment would move MinValue to 4 and fail the build.
static_assert(offsetof(TW_ONEVALUE, Item) == kOneValueItemOffset);
static_assert(offsetof(TW_ENUMERATION, NumItems) == kEnumNumItemsOffset);
static_assert(offsetof(TW_ENUMERATION, CurrentIndex) == kEnumCurrentIndexOffset);
static_assert(offsetof(TW_ENUMERATION, DefaultIndex) == kEnumDefaultIndexOffset);
static_assert(offsetof(TW_ENUMERATION, ItemList) == kEnumerationItemOffset);
static_assert(offsetof(TW_ARRAY, NumItems) == kArrayNumItemsOffset);
static_assert(offsetof(TW_ARRAY, ItemList) == kArrayItemOffset);
static_assert(offsetof(TW_RANGE, MinValue) == kRangeMinValueOffset);
static_assert(offsetof(TW_RANGE, MaxValue) == kRangeMaxValueOffset);
static_assert(offsetof(TW_RANGE, StepSize) == kRangeStepSizeOffset);
static_assert(offsetof(TW_RANGE, DefaultValue) == kRangeDefaultValueOffset);
static_assert(offsetof(TW_RANGE, CurrentValue) == kRangeCurrentValueOffset);
static_assert(sizeof(TW_RANGE) == kRangeBlockSize);
static_assert(sizeof(TW_FIX32) == 4 && sizeof(TW_FRAME) == 16);

namespace {

// TWAIN item types TWTY_INT8 to TWTY_STR255 and their sizes in bytes.
constexpr std::array<TW_UINT16, 13> kItemSizes = {
    1,    // TWTY_INT8
    2,    // TWTY_INT16
    4,    // TWTY_INT32
    1,    // TWTY_UINT8
    2,    // TWTY_UINT16
    4,    // TWTY_UINT32
    2,    // TWTY_BOOL
    4,    // TWTY_FIX32
    16,   // TWTY_FRAME
    34,   // TWTY_STR32
    66,   // TWTY_STR64
    130,  // TWTY_STR128
    256,  // TWTY_STR255
};
// The type code itself is the index into the table, so the 13 entries must match codes 0 to 12 in
// order.
static_assert(TWTY_INT8 == 0 && TWTY_STR255 == 12);

// A list block of header bytes followed by dwCount items, plus one spare byte.
std::size_t ListBlockSize(std::size_t nHeader, TW_UINT16 wItemType, TW_UINT32 dwCount) noexcept
{
    // The count is widened before the multiplication so that the product is not formed in 32 bits
    // where size_t is larger. Three TWTY_UINT16 items in an enumeration give 14 + 3 * 2 + 1 = 21
    // bytes.
    return nHeader + static_cast<std::size_t>(dwCount) * CapItemSize(wItemType) + 1;
}

// Shared by enumerations and arrays, which differ here only in header length and in where the
// count is stored. Without pItems the list keeps its full length and its items stay zero.
CCapBlock NewList(std::size_t nHeader, std::size_t nCountOffset, TW_UINT16 wItemType, TW_UINT32 dwCount,
                  const void* pItems)
{
    CCapBlock block = CCapBlock::Allocate(GMEM_MOVEABLE | GMEM_ZEROINIT, ListBlockSize(nHeader, wItemType, dwCount));
    CBlockLock lock(block.Get());
    lock.WriteValue(kItemTypeOffset, wItemType);
    lock.WriteValue(nCountOffset, dwCount);
    if (pItems != nullptr) {
        lock.Write(nHeader, pItems, static_cast<std::size_t>(dwCount) * CapItemSize(wItemType));
    }
    return block;
}

// Reads ItemType and the item of a TW_ONEVALUE, checked against the block's size.
bool ReadOneValue(const CBlockLock& lock, TW_UINT16& wItemType, std::vector<std::uint8_t>& item)
{
    if (!lock.ReadValue(kItemTypeOffset, wItemType)) {
        return false;
    }
    // The buffer is sized from the type found in the block, so the read that follows fails if the
    // block ends before a whole item of that type.
    item.resize(CapItemSize(wItemType));
    return lock.Read(kOneValueItemOffset, item.data(), item.size());
}

TW_UINT16 GetOneValueOf(HGLOBAL hOneValue, TW_UINT16 wWantedType)
{
    CBlockLock lock(hOneValue);
    TW_UINT16 wItemType = 0;
    TW_UINT16 wItem = 0;
    // A null handle gives an empty view, so the first read fails and ends in the same
    // TWCC_BADVALUE as a wrong type. Comparing the type first matters because just two bytes are
    // read, which is the full item only for the 2-byte types.
    if (!lock.ReadValue(kItemTypeOffset, wItemType) || wItemType != wWantedType ||
        !lock.ReadValue(kOneValueItemOffset, wItem)) {
        ThrowCondition(TWCC_BADVALUE);
    }
    return wItem;
}

}  // namespace

TW_UINT16 CapItemSize(TW_UINT16 wItemType) noexcept
{
    // Type 13 and above give 0, which callers see as an empty item.
    return wItemType < kItemSizes.size() ? kItemSizes[wItemType] : 0;
}

std::size_t CapOneValueBlockSize(TW_UINT16 wItemType) noexcept
{
    // The item area is never smaller than the 32-bit Item field of TW_ONEVALUE: a TWTY_BOOL takes
    // 2 + 4 = 6 bytes although its value needs two, while a TWTY_FRAME takes 2 + 16 = 18.
    return kOneValueItemOffset + std::max<std::size_t>(CapItemSize(wItemType), 4);
}

std::size_t CapEnumerationBlockSize(TW_UINT16 wItemType, TW_UINT32 dwCount) noexcept
{
    return ListBlockSize(kEnumerationItemOffset, wItemType, dwCount);
}

std::size_t CapArrayBlockSize(TW_UINT16 wItemType, TW_UINT32 dwCount) noexcept
{
    return ListBlockSize(kArrayItemOffset, wItemType, dwCount);
}

CCapBlock CapNewOneValue(TW_UINT16 wItemType, const void* pItem)
{
    CCapBlock block = CCapBlock::Allocate(GMEM_MOVEABLE | GMEM_ZEROINIT, CapOneValueBlockSize(wItemType));
    CBlockLock lock(block.Get());
    lock.WriteValue(kItemTypeOffset, wItemType);
    if (pItem != nullptr) {
        lock.Write(kOneValueItemOffset, pItem, CapItemSize(wItemType));
    }
    return block;
}

CCapBlock CapNewEnumeration(TW_UINT16 wItemType, TW_UINT32 dwCount, const void* pItems)
{
    // CurrentIndex and DefaultIndex start at 0: the block is zero-filled.
    return NewList(kEnumerationItemOffset, kEnumNumItemsOffset, wItemType, dwCount, pItems);
}

CCapBlock CapNewArray(TW_UINT16 wItemType, TW_UINT32 dwCount, const void* pItems)
{
    return NewList(kArrayItemOffset, kArrayNumItemsOffset, wItemType, dwCount, pItems);
}

CCapBlock CapNewRange(TW_UINT16 wItemType, TW_UINT32 dwMin, TW_UINT32 dwMax, TW_UINT32 dwStep, TW_UINT32 dwValue)
{
    CCapBlock block = CCapBlock::Allocate(GMEM_MOVEABLE | GMEM_ZEROINIT, kRangeBlockSize);
    CBlockLock lock(block.Get());
    lock.WriteValue(kItemTypeOffset, wItemType);
    lock.WriteValue(kRangeMinValueOffset, dwMin);
    lock.WriteValue(kRangeMaxValueOffset, dwMax);
    lock.WriteValue(kRangeStepSizeOffset, dwStep);
    lock.WriteValue(kRangeDefaultValueOffset, dwValue);
    lock.WriteValue(kRangeCurrentValueOffset, dwValue);
    return block;
}

TW_UINT16 CapGetUInt16(HGLOBAL hOneValue)
{
    return GetOneValueOf(hOneValue, TWTY_UINT16);
}

TW_BOOL CapGetBool(HGLOBAL hOneValue)
{
    return static_cast<TW_BOOL>(GetOneValueOf(hOneValue, TWTY_BOOL));
}

CCapBlock CapCopyOneValue(HGLOBAL hOneValue)
{
    CBlockLock lock(hOneValue);
    TW_UINT16 wItemType = 0;
    std::vector<std::uint8_t> item;
    // An unknown type has size 0 and leaves the item empty, so this test keeps a container without
    // a value from being built.
    if (!ReadOneValue(lock, wItemType, item) || item.empty()) {
        return {};
    }
    return CapNewOneValue(wItemType, item.data());
}

CCapBlock CapCopyEnumeration(HGLOBAL hEnumeration)
{
    CBlockLock source(hEnumeration);
    TW_UINT16 wItemType = 0;
    TW_UINT32 dwCount = 0;
    source.ReadValue(kItemTypeOffset, wItemType);
    source.ReadValue(kEnumNumItemsOffset, dwCount);
    CCapBlock copy = CapNewEnumeration(wItemType, dwCount);
    CBlockLock target(copy.Get());
    // The copy is sized from the item count, not from the source's allocation. The smaller size
    // limits the copy: surplus source bytes are dropped, and list items that the source is too
    // short to hold stay zero.
    const std::size_t nBytes = std::min(source.Size(), target.Size());
    target.Write(0, source.Data(), nBytes);
    return copy;
}

CCapBlock CapCopyRange(HGLOBAL hRange)
{
    CBlockLock source(hRange);
    CCapBlock copy = CCapBlock::Allocate(GMEM_MOVEABLE | GMEM_ZEROINIT, kRangeBlockSize);
    CBlockLock target(copy.Get());
    target.Write(0, source.Data(), std::min(source.Size(), kRangeBlockSize));
    return copy;
}

int CapFindItem(HGLOBAL hEnumeration, const void* pItem)
{
    CBlockLock lock(hEnumeration);
    TW_UINT16 wItemType = 0;
    TW_UINT32 dwCount = 0;
    if (!lock.ReadValue(kItemTypeOffset, wItemType) || !lock.ReadValue(kEnumNumItemsOffset, dwCount)) {
        return -1;
    }
    const std::size_t nItemSize = CapItemSize(wItemType);
    // Counting down makes the last of several equal items win: searching {1, 8, 8} for 8 gives
    // index 2. Testing before the decrement takes effect also ends the loop at once for a count of
    // 0, where an unsigned i >= 0 test would never stop.
    for (TW_UINT32 i = dwCount; i-- > 0;) {
        const std::size_t nOffset = kEnumerationItemOffset + static_cast<std::size_t>(i) * nItemSize;
        // NumItems may claim more than the block holds, so positions outside the block are skipped
        // before memcmp touches them. Equality is on raw bytes, not on numeric value.
        if (lock.Holds(nOffset, nItemSize) && std::memcmp(lock.Data() + nOffset, pItem, nItemSize) == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

TW_UINT16 CapSelectItem(HGLOBAL hEnumeration, HGLOBAL hOneValue)
{
    TW_UINT16 wOfferedType = 0;
    std::vector<std::uint8_t> item;
    {
        // The item is copied into the vector so that the lock on the offered block ends with this
        // scope, before the held list is locked.
        CBlockLock offered(hOneValue);
        if (!ReadOneValue(offered, wOfferedType, item)) {
            return TWCC_BADVALUE;
        }
    }
    CBlockLock held(hEnumeration);
    TW_UINT16 wHeldType = 0;
    // The types must match before the search, because CapFindItem reads as many bytes from the
    // item as the list's own type needs.
    if (!held.ReadValue(kItemTypeOffset, wHeldType) || wHeldType != wOfferedType) {
        return TWCC_BADVALUE;
    }
    const int nIndex = CapFindItem(hEnumeration, item.data());
    if (nIndex < 0) {
        return TWCC_BADVALUE;
    }
    // Only CurrentIndex is written, so DefaultIndex still names the original default.
    held.WriteValue(kEnumCurrentIndexOffset, static_cast<TW_UINT32>(nIndex));
    return TWCC_SUCCESS;
}

TW_FIX32 FloatToFix32(double dValue) noexcept
{
    // std::clamp would pass a NaN through, and converting that to an integer is undefined, so NaN
    // becomes 0 here.
    if (std::isnan(dValue)) {
        return TW_FIX32{};
    }
    // Adding half a unit away from zero before the truncating cast gives the rounding: 1.5 becomes
    // 98304.5, then 98304, so Whole is 1 and Frac 32768.
    const double dScaled = dValue * 65536.0 + (dValue >= 0 ? 0.5 : -0.5);
    // Truncation toward zero into 32 bits; values beyond the 32-bit range saturate.
    const double dClamped = std::clamp(dScaled, -2147483648.0, 2147483647.0);
    const auto nValue = static_cast<TW_INT32>(dClamped);
    TW_FIX32 fix{};
    // Whole is the floor and Frac is added to it, also for negatives: -0.25 scales to -16384,
    // giving Whole -1 and Frac 49152, that is -1 + 0.75.
    fix.Whole = static_cast<TW_INT16>(nValue >> 16);
    fix.Frac = static_cast<TW_UINT16>(nValue & 0xFFFF);
    return fix;
}

TW_UINT32 Fix32Bits(TW_FIX32 fix) noexcept
{
    TW_UINT32 dwBits = 0;
    // Copying the bytes keeps the structure's own layout, which is not the same as the scaled
    // integer: on a little-endian machine 1.0 gives 0x00000001, not 0x00010000.
    std::memcpy(&dwBits, &fix, sizeof(fix));
    return dwBits;
}
