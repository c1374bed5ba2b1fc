// The source's capability set: 28 capabilities in a fixed order, answering the capability
// requests of the application.
#pragma once

#include "caps/CCapability.h"
#include "protocol/TwainTypes.h"

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

// What the set needs from the session that owns it.
struct CCapsHost {
    // The session's feeder-loaded state (CAP_FEEDERLOADED).
    std::function<bool()> isFeederLoaded;
    // A string-table entry (the texts of the seven ranges).
    std::function<std::string(unsigned int)> loadString;
    // A capability identifier's name for the log.
    std::function<const char*(TW_UINT16)> capName;
};

// Positions of the entries in the set; entries 0 to 24 are the negotiable ones.
enum CapEntry : std::size_t {
    kEntryXferCount,
    kEntryCompression,
    kEntryPixelType,
    kEntryUnits,
    kEntryXferMech,
    kEntryBitDepth,
    kEntryBitOrder,
    kEntryXResolution,
    kEntryYResolution,
    kEntryPhysicalHeight,
    kEntryPhysicalWidth,
    kEntryPixelFlavor,
    kEntryPlanarChunky,
    kEntrySupportedSizes,
    kEntryAutoFeed,
    kEntryDeviceOnline,
    kEntryFeederEnabled,
    kEntryFeederLoaded,
    kEntryBrightness,
    kEntryGamma,
    kEntryHighlight,
    kEntryShadow,
    kEntryContrast,
    kEntryThreshold,
    kEntryImageFileFormat,
    kEntrySupportedCaps,
    kEntryUIControllable,
    kEntryEnableDSUIOnly,
    kEntryCount
};
inline constexpr std::size_t kNegotiableEntries = kEntrySupportedCaps;

class CDSCaps {
public:
    explicit CDSCaps(CCapsHost host);
    ~CDSCaps();
    CDSCaps(const CDSCaps&) = delete;
    CDSCaps& operator=(const CDSCaps&) = delete;

    // Index of the entry for a capability identifier; an unknown one throws TWCC_BADCAP.
    std::size_t Find(TW_UINT16 wCap) const;

    // The five messages.  Each answers a TWCC_ value; MSG_GET, MSG_GETCURRENT and
    // MSG_GETDEFAULT put a new block (the application's to free) into hContainer.  MSG_SET only
    // reads the application's block.
    TW_UINT16 Get(TW_CAPABILITY& cap);
    TW_UINT16 GetCurrent(TW_CAPABILITY& cap);
    TW_UINT16 GetDefault(TW_CAPABILITY& cap);
    TW_UINT16 Set(const TW_CAPABILITY& cap);
    TW_UINT16 Reset(const TW_CAPABILITY& cap);
    // One DAT_CAPABILITY message routed to the five above; any other message answers
    // TWCC_BADPROTOCOL without reaching the set.
    TW_UINT16 OnMessage(TW_UINT16 wMsg, TW_CAPABILITY& cap);

    // The current ICAP_BITDEPTH value for a TWPT_ pixel type; none throws TWCC_CAPSEQERROR.
    TW_UINT16 BitDepthFor(TW_UINT16 wPixelType) const;
    // Whether the current ICAP_PLANARCHUNKY is TWPC_PLANAR.
    bool IsPlanar() const;
    // The current ICAP_IMAGEFILEFORMAT: the format of the file transfers. SetFileFormat
    // answers TWCC_BADVALUE for a format the source does not write (the value stays).
    TW_UINT16 FileFormat() const;
    TW_UINT16 SetFileFormat(TW_UINT16 wFormat);

    CCapability& Entry(std::size_t nIndex) const { return *m_caps.at(nIndex); }
    bool IsFeederLoaded() const;

private:
    void LogRequest(const char* pszOperation, const CCapability& entry) const;

    CCapsHost m_host;
    // Built in entry order; an array's elements are destroyed in reverse order.
    std::array<std::unique_ptr<CCapability>, kEntryCount> m_caps;
};
