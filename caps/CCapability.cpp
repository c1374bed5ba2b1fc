/*
 * Keeps capability values as raw bytes inside TWAIN container blocks: a single value, a list with
 * two indexes, or a range. No decoded copy is kept beside the blocks; the code locks a block,
 * takes the item type from its header and works at fixed offsets. The Set methods check an offered
 * block before they change the held one, so an offer refused here leaves the value alone, while
 * the getters build new blocks. Set reports a refusal as a TWCC_ code and the getters throw a
 * condition; Reset joins the two by turning the throw into a code.
 */
#include "caps/CCapability.h"

#include "caps/CapCondition.h"
#include "caps/CapContainer.h"

#include <cstring>
#include <optional>
#include <vector>

namespace {

// The value of a range item of up to four bytes as a number that orders like the item.
std::optional<std::int64_t> RangeOrdinal(TW_UINT16 wItemType, const std::uint8_t* pItem)
{
    // Items are copied out with memcpy because pItem is a plain byte pointer that need not be
    // aligned for its type. The 64-bit result holds both negative INT32 values and the whole
    // UINT32 range, so bounds compare correctly.
    switch (wItemType) {
    case TWTY_INT8: {
        std::int8_t n;
        std::memcpy(&n, pItem, sizeof n);
        return n;
    }
    case TWTY_INT16: {
        std::int16_t n;
        std::memcpy(&n, pItem, sizeof n);
        return n;
    }
    case TWTY_INT32: {
        std::int32_t n;
        std::memcpy(&n, pItem, sizeof n);
        return n;
    }
    case TWTY_UINT8: return pItem[0];
    case TWTY_UINT16:
    case TWTY_BOOL: {
        std::uint16_t n;
        std::memcpy(&n, pItem, sizeof n);
        return n;
    }
    case TWTY_UINT32: {
        std::uint32_t n;
        std::memcpy(&n, pItem, sizeof n);
        return n;
    }
    case TWTY_FIX32: {
        TW_FIX32 fix;
        std::memcpy(&fix, pItem, sizeof fix);
        // Frac is unsigned and counts upwards from Whole, also below zero: 1.5 is Whole 1, Frac
        // 32768 and gives 98304; -0.5 is Whole -1, Frac 32768 and gives -32768.
        return static_cast<std::int64_t>(fix.Whole) * 65536 + fix.Frac;
    }
    // Other item types get no order here, which makes CCapRange::Set refuse them.
    default: return std::nullopt;
    }
}

// The item of a TW_ENUMERATION at one index as a new TW_ONEVALUE.
CCapBlock EnumerationItem(HGLOBAL hEnumeration, std::size_t nIndexOffset)
{
    CBlockLock lock(hEnumeration);
    TW_UINT16 wItemType = 0;
    TW_UINT32 dwIndex = 0;
    lock.ReadValue(kItemTypeOffset, wItemType);
    lock.ReadValue(nIndexOffset, dwIndex);
    const std::size_t nItemSize = CapItemSize(wItemType);
    // For 2-byte items and index 2 the item starts 4 bytes after kEnumerationItemOffset.
    const std::size_t nOffset = kEnumerationItemOffset + static_cast<std::size_t>(dwIndex) * nItemSize;
    // The constructor stores its indexes without comparing them with the item count, so an index
    // that leads outside the block is caught here.
    if (!lock.Holds(nOffset, nItemSize)) {
        ThrowCondition(TWCC_BADVALUE);
    }
    // The pointer leads into the locked block, so the new block is built while the lock is still
    // held.
    return CapNewOneValue(wItemType, lock.Data() + nOffset);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// CCapability

TW_UINT16 CCapability::Reset()
{
    CCapBlock hDefault;
    try {
        // Only GetDefault is inside the try: a condition thrown by Set goes on to the caller. With
        // the base GetDefault, Set is never reached.
        hDefault = GetDefault();
    } catch (const CCapCondition& condition) {
        return condition.Code();
    }
    // The default passes the same checks as an offer from outside, so a range default beyond its
    // own limits is refused and the current value stays. Set gets the bare handle; hDefault keeps
    // the block until the call is over.
    return Set(TWON_ONEVALUE, hDefault.Get());
}

TW_UINT16 CCapability::Set(TW_UINT16, HGLOBAL)
{
    return TWCC_CAPUNSUPPORTED;
}

CCapBlock CCapability::GetDefault()
{
    ThrowCondition(TWCC_BADVALUE);
}

CCapBlock CCapability::GetCurrent()
{
    ThrowCondition(TWCC_BADVALUE);
}

CCapBlock CCapability::Get()
{
    ThrowCondition(TWCC_BADVALUE);
}

std::string CCapability::Describe() const
{
    // The three ready-made kinds do not override this, so their log lines carry no text of their
    // own.
    return {};
}

// ---------------------------------------------------------------------------------------------
// CCapOneValue

CCapOneValue::CCapOneValue(TW_UINT16 wCap, TW_UINT16 wItemType, const void* pCurrent, const void* pDefault)
    : CCapability(wCap, CapNewOneValue(wItemType, pCurrent)), m_hDefault(CapNewOneValue(wItemType, pDefault))
{ }

TW_UINT16 CCapOneValue::Set(TW_UINT16 wConType, HGLOBAL hContainer)
{
    if (wConType != TWON_ONEVALUE) {
        return TWCC_BADVALUE;
    }
    // The held block decides the item type; an offer can change the value but not its type.
    CBlockLock held(Value());
    TW_UINT16 wHeldType = 0;
    held.ReadValue(kItemTypeOffset, wHeldType);
    const std::size_t nItemSize = CapItemSize(wHeldType);

    // A buffer between the two blocks lets the offered one be unlocked before the held one is
    // written, and a failed read leaves the held value whole.
    std::vector<std::uint8_t> item(nItemSize);
    {
        CBlockLock offered(hContainer);
        TW_UINT16 wOfferedType = 0;
        // The types must be equal, without conversion: an INT32 holding 5 is refused by an INT16
        // capability although the number would fit.
        if (!offered.ReadValue(kItemTypeOffset, wOfferedType) || wOfferedType != wHeldType ||
            !offered.Read(kOneValueItemOffset, item.data(), nItemSize)) {
            return TWCC_BADVALUE;
        }
    }
    // m_hDefault is a separate block and is not touched, so Reset can still go back to it.
    held.Write(kOneValueItemOffset, item.data(), nItemSize);
    return TWCC_SUCCESS;
}

CCapBlock CCapOneValue::GetDefault()
{
    return CapCopyOneValue(m_hDefault.Get());
}

CCapBlock CCapOneValue::GetCurrent()
{
    return Get();
}

CCapBlock CCapOneValue::Get()
{
    return CapCopyOneValue(Value());
}

// ---------------------------------------------------------------------------------------------
// CCapEnumeration

CCapEnumeration::CCapEnumeration(TW_UINT16 wCap, TW_UINT16 wItemType, TW_UINT32 dwCount, const void* pItems,
                                 TW_UINT32 dwCurrentIndex, TW_UINT32 dwDefaultIndex)
    : CCapability(wCap, CapNewEnumeration(wItemType, dwCount, pItems))
{
    // CapNewEnumeration takes no indexes, so both are written into the finished block afterwards.
    CBlockLock lock(Value());
    lock.WriteValue(kEnumCurrentIndexOffset, dwCurrentIndex);
    lock.WriteValue(kEnumDefaultIndexOffset, dwDefaultIndex);
}

TW_UINT16 CCapEnumeration::Set(TW_UINT16 wConType, HGLOBAL hContainer)
{
    // A single value needs no unpacking and goes straight to CapSelectItem. An offered list is
    // first reduced to its current item, so it does not narrow the held list: offering gray and
    // RGB with index 1 passes on RGB alone.
    if (wConType == TWON_ONEVALUE) {
        return CapSelectItem(Value(), hContainer);
    }
    if (wConType != TWON_ENUMERATION) {
        return TWCC_BADVALUE;
    }
    // The offered list's current item, read only from inside the offered block.
    CCapBlock hOffered;
    {
        CBlockLock offered(hContainer);
        TW_UINT16 wItemType = 0;
        TW_UINT32 dwCount = 0;
        TW_UINT32 dwCurrent = 0;
        // An empty list is refused by the index test too, since 0 >= 0.
        if (!offered.ReadValue(kItemTypeOffset, wItemType) || !offered.ReadValue(kEnumNumItemsOffset, dwCount) ||
            !offered.ReadValue(kEnumCurrentIndexOffset, dwCurrent) || dwCurrent >= dwCount) {
            return TWCC_BADVALUE;
        }
        const std::size_t nItemSize = CapItemSize(wItemType);
        // A zero item size has to be refused separately, because the length asked of Holds would
        // then be zero whatever the count. The whole list must lie inside the block, not just the
        // current item.
        if (nItemSize == 0 || !offered.Holds(kEnumerationItemOffset, static_cast<std::size_t>(dwCount) * nItemSize)) {
            return TWCC_BADVALUE;
        }
        hOffered = CapNewOneValue(
            wItemType, offered.Data() + kEnumerationItemOffset + static_cast<std::size_t>(dwCurrent) * nItemSize);
    }
    return CapSelectItem(Value(), hOffered.Get());
}

CCapBlock CCapEnumeration::GetDefault()
{
    return EnumerationItem(Value(), kEnumDefaultIndexOffset);
}

CCapBlock CCapEnumeration::GetCurrent()
{
    return EnumerationItem(Value(), kEnumCurrentIndexOffset);
}

CCapBlock CCapEnumeration::Get()
{
    return CapCopyEnumeration(Value());
}

// ---------------------------------------------------------------------------------------------
// CCapRange

CCapRange::CCapRange(TW_UINT16 wCap, TW_UINT16 wItemType, TW_UINT32 dwMin, TW_UINT32 dwMax, TW_UINT32 dwStep,
                     TW_UINT32 dwValue)
    : CCapability(wCap, CapNewRange(wItemType, dwMin, dwMax, dwStep, dwValue))
{ }

TW_UINT16 CCapRange::Set(TW_UINT16 wConType, HGLOBAL hContainer)
{
    // Both containers have their item type at the same offset, so only the place of the value
    // differs. From an offered range just the current value is taken; its limits and step are
    // ignored.
    std::size_t nValueOffset = 0;
    if (wConType == TWON_ONEVALUE) {
        nValueOffset = kOneValueItemOffset;
    } else if (wConType == TWON_RANGE) {
        nValueOffset = kRangeCurrentValueOffset;
    } else {
        return TWCC_BADVALUE;
    }

    CBlockLock held(Value());
    TW_UINT16 wHeldType = 0;
    held.ReadValue(kItemTypeOffset, wHeldType);
    const std::size_t nItemSize = CapItemSize(wHeldType);
    // The value buffer and the range's fields are four bytes each, so a wider item would overrun
    // them.
    if (nItemSize == 0 || nItemSize > sizeof(TW_UINT32)) {
        return TWCC_BADVALUE;
    }

    std::uint8_t value[sizeof(TW_UINT32)] = {};
    {
        CBlockLock offered(hContainer);
        TW_UINT16 wOfferedType = 0;
        if (!offered.ReadValue(kItemTypeOffset, wOfferedType) || wOfferedType != wHeldType ||
            !offered.Read(nValueOffset, value, nItemSize)) {
            return TWCC_BADVALUE;
        }
    }

    // The limits come from the held range. For a FIX32 range of 50 to 600, an offered 300 becomes
    // 19660800 and lies between 3276800 and 39321600. Both ends are allowed, and the step is not
    // consulted.
    const auto nValue = RangeOrdinal(wHeldType, value);
    const auto nMin = RangeOrdinal(wHeldType, held.Data() + kRangeMinValueOffset);
    const auto nMax = RangeOrdinal(wHeldType, held.Data() + kRangeMaxValueOffset);
    if (!nValue || !nMin || !nMax || *nValue < *nMin || *nValue > *nMax) {
        return TWCC_BADVALUE;
    }
    held.Write(kRangeCurrentValueOffset, value, nItemSize);
    return TWCC_SUCCESS;
}

CCapBlock CCapRange::OneValueAt(std::size_t nFieldOffset) const
{
    // Serves both the default and the current value; the caller's field offset is the only
    // difference.
    CBlockLock lock(Value());
    TW_UINT16 wItemType = 0;
    lock.ReadValue(kItemTypeOffset, wItemType);
    // A range item never exceeds its 32-bit field.
    TW_UINT32 dwField = 0;
    lock.ReadValue(nFieldOffset, dwField);
    // On a little-endian machine a shorter item occupies the first bytes of its field: a UINT16 of
    // 300 is stored as 2C 01 00 00, and the first two bytes are the item. For a wider type the
    // field's address is not passed, as reading it would run past dwField.
    return CapNewOneValue(wItemType, CapItemSize(wItemType) <= sizeof dwField ? &dwField : nullptr);
}

CCapBlock CCapRange::GetDefault()
{
    return OneValueAt(kRangeDefaultValueOffset);
}

CCapBlock CCapRange::GetCurrent()
{
    return OneValueAt(kRangeCurrentValueOffset);
}

CCapBlock CCapRange::Get()
{
    return CapCopyRange(Value());
}
