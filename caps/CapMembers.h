// The capabilities of the set that behave differently from the plain kinds.
#pragma once

#include "caps/CCapability.h"

#include <functional>
#include <memory>

class CDSCaps;

// A one value the application can read but not set.
class CCapReadOnlyValue : public CCapOneValue {
public:
    using CCapOneValue::CCapOneValue;
    TW_UINT16 Set(TW_UINT16 wConType, HGLOBAL hContainer) override;
};

// A read-only TWTY_BOOL built anew on every request; default and current are the value itself.
class CCapComputedBool : public CCapability {
public:
    CCapComputedBool(TW_UINT16 wCap, std::function<bool()> value);
    CCapBlock GetDefault() override;
    CCapBlock GetCurrent() override;
    CCapBlock Get() override;
    TW_UINT16 ContainerType() const override { return TWON_ONEVALUE; }

private:
    std::function<bool()> m_value;
};

// A capability with no value (the physical page size): every read fails with TWCC_BADVALUE.
class CCapNoValue : public CCapability {
public:
    using CCapability::CCapability;
    TW_UINT16 ContainerType() const override { return TWON_ONEVALUE; }
};

// ICAP_BITDEPTH: one list per pixel type, chosen by the current ICAP_PIXELTYPE.
class CCapBitDepth : public CCapability {
public:
    explicit CCapBitDepth(const CDSCaps& caps);
    ~CCapBitDepth() override;
    CCapBlock GetDefault() override;
    CCapBlock GetCurrent() override;
    CCapBlock Get() override;
    TW_UINT16 ContainerType() const override { return TWON_ENUMERATION; }

    // The list of a TWPT_ pixel type; none throws TWCC_CAPSEQERROR.
    CCapEnumeration& ListFor(TW_UINT16 wPixelType) const;

private:
    CCapEnumeration& CurrentList() const;

    const CDSCaps& m_caps;
    std::unique_ptr<CCapEnumeration> m_pBW;
    std::unique_ptr<CCapEnumeration> m_pGray;
    std::unique_ptr<CCapEnumeration> m_pRGB;
};

// ICAP_YRESOLUTION: every operation is ICAP_XRESOLUTION's, so the two are always equal.
class CCapYResolution : public CCapability {
public:
    explicit CCapYResolution(const CDSCaps& caps);
    TW_UINT16 Set(TW_UINT16 wConType, HGLOBAL hContainer) override;
    CCapBlock GetDefault() override;
    CCapBlock GetCurrent() override;
    CCapBlock Get() override;
    TW_UINT16 ContainerType() const override { return TWON_RANGE; }

private:
    CCapability& XResolution() const;

    const CDSCaps& m_caps;
};

// CAP_AUTOFEED: a TWTY_BOOL available only while CAP_FEEDERENABLED is TRUE.
class CCapAutoFeed : public CCapOneValue {
public:
    explicit CCapAutoFeed(const CDSCaps& caps);
    TW_UINT16 Set(TW_UINT16 wConType, HGLOBAL hContainer) override;
    CCapBlock GetDefault() override;
    CCapBlock GetCurrent() override;
    CCapBlock Get() override;

private:
    bool FeederEnabled() const;

    const CDSCaps& m_caps;
};

// CAP_SUPPORTEDCAPS: the identifiers of the negotiable entries, as a TW_ARRAY.
class CCapSupportedCaps : public CCapability {
public:
    explicit CCapSupportedCaps(const CDSCaps& caps);
    CCapBlock GetDefault() override;
    CCapBlock GetCurrent() override;
    CCapBlock Get() override;
    TW_UINT16 ContainerType() const override { return TWON_ARRAY; }

private:
    const CDSCaps& m_caps;
};
