// A capability: its identifier, the container block that holds its value, and the operations
// the capability set calls for each message.  CCapOneValue, CCapEnumeration and CCapRange are
// the ready-made kinds.
#pragma once

#include "caps/CapBlock.h"
#include "protocol/TwainTypes.h"

#include <string>

class CCapability {
public:
    explicit CCapability(TW_UINT16 wCap, CCapBlock value = {}) : m_wCap(wCap), m_hValue(std::move(value)) { }
    CCapability(const CCapability&) = delete;
    CCapability& operator=(const CCapability&) = delete;

    // Sets the value from GetDefault(); answers what Set answered, or the code GetDefault threw.
    virtual TW_UINT16 Reset();
    // Offers a container; the block is only read.  Base: the capability cannot be set.
    virtual TW_UINT16 Set(TW_UINT16 wConType, HGLOBAL hContainer);
    // New TW_ONEVALUE blocks of the default and current value; base throws TWCC_BADVALUE.
    virtual CCapBlock GetDefault();
    virtual CCapBlock GetCurrent();
    // A new block of the capability's own container; base throws TWCC_BADVALUE.
    virtual CCapBlock Get();
    virtual ~CCapability() = default;
    // TWON_ value of the container that Get() answers.
    virtual TW_UINT16 ContainerType() const = 0;
    // Text for the log line of a request.
    virtual std::string Describe() const;

    TW_UINT16 Cap() const noexcept { return m_wCap; }

protected:
    HGLOBAL Value() const noexcept { return m_hValue.Get(); }

private:
    TW_UINT16 m_wCap;
    CCapBlock m_hValue;
};

// One value of a fixed item type in a TW_ONEVALUE; the default is kept beside it.
class CCapOneValue : public CCapability {
public:
    // pCurrent and pDefault hold CapItemSize(wItemType) bytes each.
    CCapOneValue(TW_UINT16 wCap, TW_UINT16 wItemType, const void* pCurrent, const void* pDefault);

    TW_UINT16 Set(TW_UINT16 wConType, HGLOBAL hContainer) override;
    CCapBlock GetDefault() override;
    CCapBlock GetCurrent() override;
    CCapBlock Get() override;
    TW_UINT16 ContainerType() const override { return TWON_ONEVALUE; }

private:
    CCapBlock m_hDefault;
};

// A list of allowed values with a current and a default index, in a TW_ENUMERATION.
class CCapEnumeration : public CCapability {
public:
    CCapEnumeration(TW_UINT16 wCap, TW_UINT16 wItemType, TW_UINT32 dwCount, const void* pItems,
                    TW_UINT32 dwCurrentIndex = 0, TW_UINT32 dwDefaultIndex = 0);

    TW_UINT16 Set(TW_UINT16 wConType, HGLOBAL hContainer) override;
    CCapBlock GetDefault() override;
    CCapBlock GetCurrent() override;
    CCapBlock Get() override;
    TW_UINT16 ContainerType() const override { return TWON_ENUMERATION; }
};

// A current value between a minimum and a maximum, in a TW_RANGE.  The values are raw 32-bit
// item fields (for TWTY_FIX32 the bytes of a TW_FIX32).
class CCapRange : public CCapability {
public:
    CCapRange(TW_UINT16 wCap, TW_UINT16 wItemType, TW_UINT32 dwMin, TW_UINT32 dwMax, TW_UINT32 dwStep,
              TW_UINT32 dwValue);

    // Takes the offered current value when its item type is the range's and it lies within
    // MinValue..MaxValue; otherwise TWCC_BADVALUE and the value stays.
    TW_UINT16 Set(TW_UINT16 wConType, HGLOBAL hContainer) override;
    CCapBlock GetDefault() override;
    CCapBlock GetCurrent() override;
    CCapBlock Get() override;
    TW_UINT16 ContainerType() const override { return TWON_RANGE; }

private:
    CCapBlock OneValueAt(std::size_t nFieldOffset) const;
};
