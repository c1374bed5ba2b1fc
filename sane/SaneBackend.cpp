/*
 * Keeps the devices a frontend has open and the scanner list it was last given. Opening turns a
 * name, or the first scanner found when the name is empty, into an address, builds a device from
 * the user's settings and keeps it only if its own opening succeeds. The handle handed out is that
 * device's address, and later calls find the device by comparing it with the open ones.
 */
#include "sane/SaneBackend.h"

#include "log/DebugLog.h"
#include "sane/DeviceList.h"
#include "settings/Settings.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr const char* kVendor = "Verdane";
constexpr const char* kModel = "Korvel 7020K";
constexpr const char* kType = "multi-function peripheral";
// A frontend cannot open more devices than this at a time.
constexpr std::size_t kMaxOpenDevices = 64;
// Longest device name looked at.
constexpr std::size_t kMaxNameBytes = 512;
}  // namespace

CSaneBackend::~CSaneBackend() = default;

SANE_Status CSaneBackend::GetDevices(const SANE_Device*** pppList)
{
    // The pointers go before the entries they point into.
    m_apList.clear();
    m_listed.clear();
    for (const CDeviceEntry& entry : GatherDevices()) {
        // Each entry has its own heap block, so the name's characters, which m_device points to,
        // stay put when the vector grows.
        auto pListed = std::make_unique<CListedDevice>();
        pListed->m_strName = entry.m_address.Name();
        pListed->m_device = SANE_Device{pListed->m_strName.c_str(), kVendor, kModel, kType};
        m_listed.push_back(std::move(pListed));
    }
    for (const auto& pListed : m_listed)
        m_apList.push_back(&pListed->m_device);
    m_apList.push_back(nullptr);
    *pppList = m_apList.data();
    return SANE_STATUS_GOOD;
}

SANE_Status CSaneBackend::Open(const char* pszName, SANE_Handle* pHandle)
{
    // One byte past the limit is looked at, so a length of 513 marks a name as too long without
    // reading on to its end.
    const std::string strName(pszName, strnlen(pszName, kMaxNameBytes + 1));
    std::optional<CDeviceAddress> address;
    if (strName.empty()) {
        // No name: the first scanner offered.
        const std::vector<CDeviceEntry> devices = GatherDevices();
        if (devices.empty())
            return SANE_STATUS_INVAL;
        address = devices.front().m_address;
    } else if (strName.size() <= kMaxNameBytes) {
        address = ParseDeviceAddress(strName);
    }
    if (!address) {
        DebugLogError("%s \"%s\" names no scanner (HOST[:PORT]).",
                      "SANE backend:", strName.size() <= kMaxNameBytes ? strName.c_str() : "(too long)");
        return SANE_STATUS_INVAL;
    }
    if (m_open.size() >= kMaxOpenDevices)
        return SANE_STATUS_NO_MEM;
    const CSettings settings = OpenUserSettings();
    auto pDevice = std::make_unique<CSaneDevice>(*address, m_fnAuth, settings);
    const SANE_Status status = pDevice->Open();
    if (status != SANE_STATUS_GOOD)
        return status;
    *pHandle = pDevice.get();
    m_open.push_back(std::move(pDevice));
    DebugLogMessage("%s opened %s%s.", "SANE backend:", kDevicePrefix.data(), address->Name().c_str());
    return SANE_STATUS_GOOD;
}

void CSaneBackend::Close(SANE_Handle hHandle)
{
    // Only addresses are compared, so an unknown handle is not followed; a match destroys the
    // device, which ends its transfer.
    const auto it = std::find_if(m_open.begin(), m_open.end(), [hHandle](const auto& p) { return p.get() == hHandle; });
    if (it != m_open.end())
        m_open.erase(it);
}

CSaneDevice* CSaneBackend::Find(SANE_Handle hHandle) const
{
    const auto it = std::find_if(m_open.begin(), m_open.end(), [hHandle](const auto& p) { return p.get() == hHandle; });
    return it != m_open.end() ? it->get() : nullptr;
}
