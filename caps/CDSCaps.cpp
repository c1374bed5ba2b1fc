/*
 * Holds the source's table of capabilities and carries out the application's get, set and reset
 * messages on it. The constructor fills the slots from fixed lists, constants, string-table ranges
 * and host callbacks. OnMessage picks the operation, Find turns the capability number into a slot,
 * and the entry there does the work; new containers go back through the TW_CAPABILITY. A slot's
 * position matters, because it decides whether the entry may be set and which container type is
 * announced. The remaining methods let the source read the negotiated values, or set the file
 * format, through the same entries.
 */
#include "caps/CDSCaps.h"

#include "caps/CapCondition.h"
#include "caps/CapContainer.h"
#include "caps/CapMembers.h"
#include "caps/CapRangeText.h"
#include "log/DebugLog.h"
#include "resources/ResourceIds.h"

#include <utility>

namespace {

// String-table entries of a range: default (and current), minimum, maximum, step.
struct RangeTexts {
    // These are string numbers, not values; the constructor loads and parses the texts.
    unsigned int nDefault;
    unsigned int nMin;
    unsigned int nMax;
    unsigned int nStep;
};

// Each range takes four consecutive string numbers, in the order default, minimum, maximum, step.
// Renumbering or reordering the resource strings would silently swap the limits.
constexpr RangeTexts kXResolutionTexts{IDS_RANGE_XRESOLUTION, IDS_RANGE_XRESOLUTION + 1, IDS_RANGE_XRESOLUTION + 2,
                                       IDS_RANGE_XRESOLUTION + 3};
constexpr RangeTexts kThresholdTexts{IDS_RANGE_THRESHOLD, IDS_RANGE_THRESHOLD + 1, IDS_RANGE_THRESHOLD + 2,
                                     IDS_RANGE_THRESHOLD + 3};
constexpr RangeTexts kBrightnessTexts{IDS_RANGE_BRIGHTNESS, IDS_RANGE_BRIGHTNESS + 1, IDS_RANGE_BRIGHTNESS + 2,
                                      IDS_RANGE_BRIGHTNESS + 3};
constexpr RangeTexts kHighlightTexts{IDS_RANGE_HIGHLIGHT, IDS_RANGE_HIGHLIGHT + 1, IDS_RANGE_HIGHLIGHT + 2,
                                     IDS_RANGE_HIGHLIGHT + 3};
constexpr RangeTexts kContrastTexts{IDS_RANGE_CONTRAST, IDS_RANGE_CONTRAST + 1, IDS_RANGE_CONTRAST + 2,
                                    IDS_RANGE_CONTRAST + 3};
constexpr RangeTexts kGammaTexts{IDS_RANGE_GAMMA, IDS_RANGE_GAMMA + 1, IDS_RANGE_GAMMA + 2, IDS_RANGE_GAMMA + 3};
constexpr RangeTexts kShadowTexts{IDS_RANGE_SHADOW, IDS_RANGE_SHADOW + 1, IDS_RANGE_SHADOW + 2, IDS_RANGE_SHADOW + 3};

// The value lists offered, in the order the application sees them (TWAIN's TWCP_, TWPT_, TWUN_,
// TWSX_, TWPF_, TWPC_ and TWSS_ values).
constexpr TW_UINT16 kCompressions[] = {TWCP_NONE};
// Positions count here: the constructor starts the session at index 2, TWPT_RGB, and index 0 is
// the default. A value inserted before them changes both.
constexpr TW_UINT16 kPixelTypes[] = {TWPT_BW, TWPT_GRAY, TWPT_RGB};
constexpr TW_UINT16 kUnits[] = {TWUN_INCHES};
// In this list and the ones after it the first value is the default and also the starting value.
constexpr TW_UINT16 kXferMechs[] = {TWSX_NATIVE, TWSX_FILE, TWSX_MEMORY};
constexpr TW_UINT16 kPixelFlavors[] = {TWPF_CHOCOLATE};
constexpr TW_UINT16 kPlanarChunky[] = {TWPC_CHUNKY};
constexpr TW_UINT16 kSupportedSizes[] = {TWSS_NONE, TWSS_A3, TWSS_A4LETTER, TWSS_JISB4, TWSS_B5LETTER};
// The file formats the file transfer writes (TWFF_ values), Windows bitmaps by default.
constexpr TW_UINT16 kImageFileFormats[] = {TWFF_BMP, TWFF_TIFF, TWFF_PNG};

// In TWAIN a transfer count of -1 means that the application accepts any number of images.
constexpr TW_INT16 kXferCountAll = -1;
constexpr TW_UINT16 kBitOrder = TWBO_MSBFIRST;
// The constants exist because entries take their values by address as untyped pointers; the type
// of each must match the TWTY_ type passed with it.
constexpr TW_BOOL kTrue = TRUE;
constexpr TW_BOOL kFalse = FALSE;

// The count is deduced from the array, so it cannot disagree with the list. The default index is
// fixed at 0; only the starting index can be chosen.
template <std::size_t N>
std::unique_ptr<CCapability> UInt16List(TW_UINT16 wCap, const TW_UINT16 (&items)[N], TW_UINT32 dwCurrent = 0)
{
    return std::make_unique<CCapEnumeration>(wCap, TWTY_UINT16, static_cast<TW_UINT32>(N), items, dwCurrent, 0);
}

}  // namespace

CDSCaps::CDSCaps(CCapsHost host) : m_host(std::move(host))
{
    // Builds a range whose starting value is also its default. The arguments are reordered on the
    // way: the texts begin with the default, while CCapRange wants it last.
    const auto fix32Range = [this](TW_UINT16 wCap, const RangeTexts& texts) {
        // One limit travels from string to float to TW_FIX32 to the raw 32 bits that CCapRange
        // stores. Without a loadString callback an empty string is parsed.
        const auto bits = [this](unsigned int nEntry) {
            return Fix32Bits(
                FloatToFix32(ParseRangeText(m_host.loadString ? m_host.loadString(nEntry) : std::string())));
        };
        return std::make_unique<CCapRange>(wCap, TWTY_FIX32, bits(texts.nMin), bits(texts.nMax), bits(texts.nStep),
                                           bits(texts.nDefault));
    };

    // Every slot must be filled before the constructor ends, since Find dereferences each one it
    // passes without a null test.
    m_caps[kEntryXferCount] = std::make_unique<CCapOneValue>(CAP_XFERCOUNT, TWTY_INT16, &kXferCountAll, &kXferCountAll);
    m_caps[kEntryCompression] = UInt16List(ICAP_COMPRESSION, kCompressions);
    // The default is black and white, yet a session starts in colour.
    m_caps[kEntryPixelType] = UInt16List(ICAP_PIXELTYPE, kPixelTypes, 2);
    m_caps[kEntryUnits] = UInt16List(ICAP_UNITS, kUnits);
    m_caps[kEntryXferMech] = UInt16List(ICAP_XFERMECH, kXferMechs);
    // This entry gets a reference to the table itself, as do several below, so it must not outlive
    // this object.
    m_caps[kEntryBitDepth] = std::make_unique<CCapBitDepth>(*this);
    m_caps[kEntryBitOrder] = std::make_unique<CCapReadOnlyValue>(ICAP_BITORDER, TWTY_UINT16, &kBitOrder, &kBitOrder);
    m_caps[kEntryXResolution] = fix32Range(ICAP_XRESOLUTION, kXResolutionTexts);
    m_caps[kEntryYResolution] = std::make_unique<CCapYResolution>(*this);
    m_caps[kEntryPhysicalHeight] = std::make_unique<CCapNoValue>(ICAP_PHYSICALHEIGHT);
    m_caps[kEntryPhysicalWidth] = std::make_unique<CCapNoValue>(ICAP_PHYSICALWIDTH);
    m_caps[kEntryPixelFlavor] = UInt16List(ICAP_PIXELFLAVOR, kPixelFlavors);
    m_caps[kEntryPlanarChunky] = UInt16List(ICAP_PLANARCHUNKY, kPlanarChunky);
    m_caps[kEntrySupportedSizes] = UInt16List(ICAP_SUPPORTEDSIZES, kSupportedSizes);
    m_caps[kEntryAutoFeed] = std::make_unique<CCapAutoFeed>(*this);
    // Read-only TRUE: the source always answers for its device.
    m_caps[kEntryDeviceOnline] = std::make_unique<CCapComputedBool>(CAP_DEVICEONLINE, [] { return true; });
    m_caps[kEntryFeederEnabled] = std::make_unique<CCapReadOnlyValue>(CAP_FEEDERENABLED, TWTY_BOOL, &kFalse, &kFalse);
    // Passes a function rather than a fixed value, because the answer comes from the host and can
    // change while the source is open.
    m_caps[kEntryFeederLoaded] =
        std::make_unique<CCapComputedBool>(CAP_FEEDERLOADED, [this] { return IsFeederLoaded(); });
    m_caps[kEntryBrightness] = fix32Range(ICAP_BRIGHTNESS, kBrightnessTexts);
    m_caps[kEntryGamma] = fix32Range(ICAP_GAMMA, kGammaTexts);
    m_caps[kEntryHighlight] = fix32Range(ICAP_HIGHLIGHT, kHighlightTexts);
    m_caps[kEntryShadow] = fix32Range(ICAP_SHADOW, kShadowTexts);
    m_caps[kEntryContrast] = fix32Range(ICAP_CONTRAST, kContrastTexts);
    m_caps[kEntryThreshold] = fix32Range(ICAP_THRESHOLD, kThresholdTexts);
    m_caps[kEntryImageFileFormat] = UInt16List(ICAP_IMAGEFILEFORMAT, kImageFileFormats);
    m_caps[kEntrySupportedCaps] = std::make_unique<CCapSupportedCaps>(*this);
    // Tells the application that it cannot scan with the source's own dialog hidden.
    m_caps[kEntryUIControllable] = std::make_unique<CCapComputedBool>(CAP_UICONTROLLABLE, [] { return false; });
    m_caps[kEntryEnableDSUIOnly] = std::make_unique<CCapReadOnlyValue>(CAP_ENABLEDSUIONLY, TWTY_BOOL, &kTrue, &kTrue);
}

CDSCaps::~CDSCaps()
{
    // Entries go from the last slot to the first while m_host and the table still exist, as some
    // entries refer back to them. The test comes before the decrement, so the unsigned index stops
    // at 0: three slots are visited as 2, 1, 0.
    for (std::size_t i = m_caps.size(); i-- > 0;) {
        m_caps[i].reset();
    }
}

std::size_t CDSCaps::Find(TW_UINT16 wCap) const
{
    // Answers the slot number rather than the entry, because callers compare it with
    // kNegotiableEntries or kEntrySupportedCaps. If two entries had the same capability number,
    // the later slot would win.
    for (std::size_t i = m_caps.size(); i-- > 0;) {
        if (m_caps[i]->Cap() == wCap) {
            return i;
        }
    }
    // Callers therefore need no check for a missing entry, but OnMessage does not catch the
    // condition, so its own caller has to turn it into a return code.
    ThrowCondition(TWCC_BADCAP);
}

TW_UINT16 CDSCaps::Get(TW_CAPABILITY& cap)
{
    CCapability& entry = *m_caps[Find(cap.Cap)];
    // The block is made before cap is changed, so a condition thrown here leaves the application's
    // structure as it was. After HandOver the block belongs to the caller, and under TWAIN the
    // application frees it.
    CCapBlock hValue = entry.Get();
    cap.ConType = entry.ContainerType();
    cap.hContainer = hValue.HandOver();
    LogRequest("Get", entry);
    return TWCC_SUCCESS;
}

TW_UINT16 CDSCaps::GetCurrent(TW_CAPABILITY& cap)
{
    const std::size_t nIndex = Find(cap.Cap);
    CCapBlock hValue = m_caps[nIndex]->GetCurrent();
    // ContainerType() describes the answer of Get and would be wrong here: the pixel type reports
    // TWON_ENUMERATION, yet its current value comes as a TW_ONEVALUE. The list of supported
    // capabilities is the exception and stays an array.
    cap.ConType = nIndex == kEntrySupportedCaps ? TWON_ARRAY : TWON_ONEVALUE;
    cap.hContainer = hValue.HandOver();
    return TWCC_SUCCESS;
}

TW_UINT16 CDSCaps::GetDefault(TW_CAPABILITY& cap)
{
    const std::size_t nIndex = Find(cap.Cap);
    CCapBlock hValue = m_caps[nIndex]->GetDefault();
    cap.ConType = nIndex == kEntrySupportedCaps ? TWON_ARRAY : TWON_ONEVALUE;
    cap.hContainer = hValue.HandOver();
    return TWCC_SUCCESS;
}

TW_UINT16 CDSCaps::Set(const TW_CAPABILITY& cap)
{
    // Slots from kNegotiableEntries on are read-only whatever their entry's own Set would do, so
    // moving an entry across that limit changes whether it can be set.
    const std::size_t nIndex = Find(cap.Cap);
    CCapability& entry = *m_caps[nIndex];
    // What the entry answered reaches the application: a refused value is a failure.
    const TW_UINT16 wAnswer =
        nIndex < kNegotiableEntries ? entry.Set(cap.ConType, cap.hContainer) : TWCC_CAPUNSUPPORTED;
    // Logged after the attempt, so Describe sees the outcome, and refused requests are logged as
    // well.
    LogRequest("Set", entry);
    return wAnswer;
}

TW_UINT16 CDSCaps::Reset(const TW_CAPABILITY& cap)
{
    const std::size_t nIndex = Find(cap.Cap);
    if (nIndex >= kNegotiableEntries) {
        return TWCC_CAPUNSUPPORTED;
    }
    // For the pixel type this asks for index 0, black and white, and not for the colour the
    // session started with.
    return m_caps[nIndex]->Reset();
}

TW_UINT16 CDSCaps::OnMessage(TW_UINT16 wMsg, TW_CAPABILITY& cap)
{
    // Only the three get messages write to cap; set and reset take it as const.
    switch (wMsg) {
    case MSG_GET: return Get(cap);
    case MSG_GETCURRENT: return GetCurrent(cap);
    case MSG_GETDEFAULT: return GetDefault(cap);
    case MSG_SET: return Set(cap);
    case MSG_RESET: return Reset(cap);
    default: return TWCC_BADPROTOCOL;
    }
}

TW_UINT16 CDSCaps::BitDepthFor(TW_UINT16 wPixelType) const
{
    // The cast is unchecked, so this slot must hold a CCapBitDepth.
    const auto& bitDepth = static_cast<const CCapBitDepth&>(*m_caps[kEntryBitDepth]);
    // Asks for the depth of the given pixel type, which need not be the one currently selected.
    const CCapBlock hDepth = bitDepth.ListFor(wPixelType).GetCurrent();
    return CapGetUInt16(hDepth.Get());
}

bool CDSCaps::IsPlanar() const
{
    const CCapBlock hPlanar = m_caps[kEntryPlanarChunky]->GetCurrent();
    // Stays false as long as kPlanarChunky offers nothing but TWPC_CHUNKY.
    return CapGetUInt16(hPlanar.Get()) == TWPC_PLANAR;
}

TW_UINT16 CDSCaps::FileFormat() const
{
    const CCapBlock hFormat = m_caps[kEntryImageFileFormat]->GetCurrent();
    return CapGetUInt16(hFormat.Get());
}

TW_UINT16 CDSCaps::SetFileFormat(TW_UINT16 wFormat)
{
    // Wraps the number in a container so that it takes the entry's normal Set path. CDSCaps::Set
    // is bypassed, so nothing is logged.
    const CCapBlock hValue = CapNewOneValue(TWTY_UINT16, &wFormat);
    return m_caps[kEntryImageFileFormat]->Set(TWON_ONEVALUE, hValue.Get());
}

bool CDSCaps::IsFeederLoaded() const
{
    // A host without this callback counts as having an empty feeder.
    return m_host.isFeederLoaded && m_host.isFeederLoaded();
}

void CDSCaps::LogRequest(const char* pszOperation, const CCapability& entry) const
{
    // The name can be null for two reasons, no callback or no name found, and printing a null with
    // %s is undefined, hence the empty text.
    const char* pszName = m_host.capName ? m_host.capName(entry.Cap()) : nullptr;
    DebugLogMessage("\tCDSCaps::%s() CapId=%d(%s) : %s.", pszOperation, entry.Cap(), pszName ? pszName : "",
                    entry.Describe().c_str());
}
