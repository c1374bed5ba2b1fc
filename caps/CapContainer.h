// The four TWAIN capability containers as global-memory blocks: sizes and layouts, builders,
// readers and copies, item search and selection, and the TW_FIX32 conversion.
#pragma once

#include "caps/CapBlock.h"
#include "protocol/TwainTypes.h"

#include <cstddef>

// Where the items start in each container block, and the fixed size of a range block.
inline constexpr std::size_t kOneValueItemOffset = 2;
inline constexpr std::size_t kEnumerationItemOffset = 14;
inline constexpr std::size_t kArrayItemOffset = 6;
inline constexpr std::size_t kRangeBlockSize = 22;

// Header fields of the blocks, by byte offset.
inline constexpr std::size_t kItemTypeOffset = 0;
inline constexpr std::size_t kEnumNumItemsOffset = 2;
inline constexpr std::size_t kEnumCurrentIndexOffset = 6;
inline constexpr std::size_t kEnumDefaultIndexOffset = 10;
inline constexpr std::size_t kArrayNumItemsOffset = 2;
inline constexpr std::size_t kRangeMinValueOffset = 2;
inline constexpr std::size_t kRangeMaxValueOffset = 6;
inline constexpr std::size_t kRangeStepSizeOffset = 10;
inline constexpr std::size_t kRangeDefaultValueOffset = 14;
inline constexpr std::size_t kRangeCurrentValueOffset = 18;

// Bytes of one item of a TWTY_ type; 0 for a value that names no item type.
TW_UINT16 CapItemSize(TW_UINT16 wItemType) noexcept;

// Sizes of the blocks the builders allocate.
std::size_t CapOneValueBlockSize(TW_UINT16 wItemType) noexcept;
std::size_t CapEnumerationBlockSize(TW_UINT16 wItemType, TW_UINT32 dwCount) noexcept;
std::size_t CapArrayBlockSize(TW_UINT16 wItemType, TW_UINT32 dwCount) noexcept;

// Builders: a new unlocked block; items are copied when given.  Out of memory throws
// CMemoryException.
CCapBlock CapNewOneValue(TW_UINT16 wItemType, const void* pItem = nullptr);
CCapBlock CapNewEnumeration(TW_UINT16 wItemType, TW_UINT32 dwCount, const void* pItems = nullptr);
CCapBlock CapNewArray(TW_UINT16 wItemType, TW_UINT32 dwCount, const void* pItems = nullptr);
// The four values are raw 32-bit item fields (for TWTY_FIX32 the bytes of a TW_FIX32);
// DefaultValue and CurrentValue both get dwValue.
CCapBlock CapNewRange(TW_UINT16 wItemType, TW_UINT32 dwMin, TW_UINT32 dwMax, TW_UINT32 dwStep, TW_UINT32 dwValue);

// The item of a TW_ONEVALUE of TWTY_UINT16 / TWTY_BOOL; any other block throws TWCC_BADVALUE.
TW_UINT16 CapGetUInt16(HGLOBAL hOneValue);
TW_BOOL CapGetBool(HGLOBAL hOneValue);

// A new TW_ONEVALUE of the same item type and item; empty for an unknown item type or a block
// too short for its item.
CCapBlock CapCopyOneValue(HGLOBAL hOneValue);
// Whole copies of an enumeration (header, indices, list) and of a range (its 22 bytes).
CCapBlock CapCopyEnumeration(HGLOBAL hEnumeration);
CCapBlock CapCopyRange(HGLOBAL hRange);

// Index of the last list item equal to the item (CapItemSize bytes of the enumeration's
// type), or -1.
int CapFindItem(HGLOBAL hEnumeration, const void* pItem);
// Makes the offered TW_ONEVALUE's item current when its type matches and it is in the list:
// TWCC_SUCCESS; otherwise TWCC_BADVALUE and the enumeration is unchanged.
TW_UINT16 CapSelectItem(HGLOBAL hEnumeration, HGLOBAL hOneValue);

// Rounds half away from zero to 16.16 fixed point.
TW_FIX32 FloatToFix32(double dValue) noexcept;
// The raw 32-bit item field that holds a TW_FIX32.
TW_UINT32 Fix32Bits(TW_FIX32 fix) noexcept;
