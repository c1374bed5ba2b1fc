/*
 * Answers capability requests whose result depends on another entry of the set, on a callback or
 * on the set's own contents. The dependent classes keep a reference to CDSCaps and look up the
 * other entry at request time, so a change there shows in the next answer and no copy can go
 * stale. The set must therefore outlive them, and the entries they consult must exist before the
 * first request, though not yet during construction.
 */
#include "caps/CapMembers.h"

#include "caps/CDSCaps.h"
#include "caps/CapCondition.h"
#include "caps/CapContainer.h"

namespace {

CCapBlock NewBool(bool bValue)
{
    // The value is converted to TW_BOOL first because TWTY_BOOL copies two bytes, more than a C++
    // bool usually has.
    const TW_BOOL wValue = bValue ? TRUE : FALSE;
    return CapNewOneValue(TWTY_BOOL, &wValue);
}

std::unique_ptr<CCapEnumeration> DepthList(TW_UINT16 wDepth)
{
    return std::make_unique<CCapEnumeration>(ICAP_BITDEPTH, TWTY_UINT16, 1, &wDepth);
}

constexpr TW_BOOL kFalse = FALSE;

}  // namespace

TW_UINT16 CCapReadOnlyValue::Set(TW_UINT16 wConType, HGLOBAL hContainer)
{
    // The qualified call passes over CCapOneValue::Set, so the request gets the base class's
    // answer and not that of a settable value.
    return CCapability::Set(wConType, hContainer);
}

// ---------------------------------------------------------------------------------------------

CCapComputedBool::CCapComputedBool(TW_UINT16 wCap, std::function<bool()> value)
    : CCapability(wCap), m_value(std::move(value))
{ }

CCapBlock CCapComputedBool::GetDefault()
{
    return Get();
}

CCapBlock CCapComputedBool::GetCurrent()
{
    return Get();
}

CCapBlock CCapComputedBool::Get()
{
    // The callback runs on each request, so two reads in a row can differ.
    return NewBool(m_value());
}

// ---------------------------------------------------------------------------------------------

CCapBitDepth::CCapBitDepth(const CDSCaps& caps)
    : CCapability(ICAP_BITDEPTH), m_caps(caps), m_pBW(DepthList(1)), m_pGray(DepthList(8)), m_pRGB(DepthList(24))
{ }

CCapBitDepth::~CCapBitDepth() = default;

CCapEnumeration& CCapBitDepth::ListFor(TW_UINT16 wPixelType) const
{
    switch (wPixelType) {
    case TWPT_BW: return *m_pBW;
    case TWPT_GRAY: return *m_pGray;
    case TWPT_RGB: return *m_pRGB;
    // A pixel type without a depth list is reported as a dependency on another capability, not as
    // a bad value.
    default: ThrowCondition(TWCC_CAPSEQERROR);
    }
}

CCapEnumeration& CCapBitDepth::CurrentList() const
{
    // The block is a temporary copy freed on return; the reference handed back points to a member
    // list, so it stays valid. With TWPT_GRAY current, the result is the list holding 8.
    const CCapBlock hPixelType = m_caps.Entry(kEntryPixelType).GetCurrent();
    return ListFor(CapGetUInt16(hPixelType.Get()));
}

CCapBlock CCapBitDepth::GetDefault()
{
    return CurrentList().GetDefault();
}

CCapBlock CCapBitDepth::GetCurrent()
{
    return CurrentList().GetCurrent();
}

CCapBlock CCapBitDepth::Get()
{
    return CurrentList().Get();
}

// ---------------------------------------------------------------------------------------------

CCapYResolution::CCapYResolution(const CDSCaps& caps) : CCapability(ICAP_YRESOLUTION), m_caps(caps) { }

CCapability& CCapYResolution::XResolution() const
{
    return m_caps.Entry(kEntryXResolution);
}

TW_UINT16 CCapYResolution::Set(TW_UINT16 wConType, HGLOBAL hContainer)
{
    // Nothing is stored for Y, so an accepted Y value becomes the X resolution too.
    return XResolution().Set(wConType, hContainer);
}

CCapBlock CCapYResolution::GetDefault()
{
    return XResolution().GetDefault();
}

CCapBlock CCapYResolution::GetCurrent()
{
    return XResolution().GetCurrent();
}

CCapBlock CCapYResolution::Get()
{
    return XResolution().Get();
}

// ---------------------------------------------------------------------------------------------

CCapAutoFeed::CCapAutoFeed(const CDSCaps& caps) : CCapOneValue(CAP_AUTOFEED, TWTY_BOOL, &kFalse, &kFalse), m_caps(caps)
{ }

bool CCapAutoFeed::FeederEnabled() const
{
    const CCapBlock hEnabled = m_caps.Entry(kEntryFeederEnabled).GetCurrent();
    return CapGetBool(hEnabled.Get()) != FALSE;
}

TW_UINT16 CCapAutoFeed::Set(TW_UINT16 wConType, HGLOBAL hContainer)
{
    if (!FeederEnabled()) {
        // Set can return its condition code, while the reads below return a block and have to
        // throw the same code instead. The check only hides the stored value; it does not reset
        // it.
        return TWCC_CAPUNSUPPORTED;
    }
    return CCapOneValue::Set(wConType, hContainer);
}

CCapBlock CCapAutoFeed::GetDefault()
{
    if (!FeederEnabled()) {
        ThrowCondition(TWCC_CAPUNSUPPORTED);
    }
    return CCapOneValue::GetDefault();
}

CCapBlock CCapAutoFeed::GetCurrent()
{
    if (!FeederEnabled()) {
        ThrowCondition(TWCC_CAPUNSUPPORTED);
    }
    return CCapOneValue::GetCurrent();
}

CCapBlock CCapAutoFeed::Get()
{
    if (!FeederEnabled()) {
        ThrowCondition(TWCC_CAPUNSUPPORTED);
    }
    return CCapOneValue::Get();
}

// ---------------------------------------------------------------------------------------------

CCapSupportedCaps::CCapSupportedCaps(const CDSCaps& caps) : CCapability(CAP_SUPPORTEDCAPS), m_caps(caps) { }

CCapBlock CCapSupportedCaps::GetDefault()
{
    return Get();
}

CCapBlock CCapSupportedCaps::GetCurrent()
{
    return Get();
}

CCapBlock CCapSupportedCaps::Get()
{
    std::array<TW_UINT16, kNegotiableEntries> ids{};
    // The loop stops before kEntrySupportedCaps, so the list leaves out itself and the entries
    // after it. Moving an enumerator across that position changes what is reported. The 25
    // identifiers follow entry order and fill a block of 6 + 25 * 2 + 1 = 57 bytes.
    for (std::size_t i = 0; i < ids.size(); ++i) {
        ids[i] = m_caps.Entry(i).Cap();
    }
    return CapNewArray(TWTY_UINT16, static_cast<TW_UINT32>(ids.size()), ids.data());
}
