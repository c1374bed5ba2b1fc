// The scanners the backend offers: those of the user's scanner list (the TWAIN source's
// settings), then those named by "scanner NAME HOST[:PORT]" lines of korvel.conf in SANE's
// configuration folder; each address once.
#pragma once

#include "sane/DeviceAddress.h"

#include <string>
#include <string_view>
#include <vector>

struct CDeviceEntry {
    CDeviceAddress m_address;
    std::string m_strName;  // the user's name for it
};

// The scanners of korvel.conf's text; lines that are not "scanner NAME HOST[:PORT]" are logged
// and passed over.
std::vector<CDeviceEntry> ParseKorvelConf(std::string_view strText);

// The folders SANE reads its configuration from: SANE_CONFIG_DIR (folders separated by ':';
// one that ends with ':' is followed by the default), else the default.
std::vector<std::string> SaneConfigFolders(const std::string& strDefault);

// Every scanner offered, in order, without repeats.
std::vector<CDeviceEntry> GatherDevices();

// The settings that the TWAIN source keeps for the user.
class CSettings;
CSettings OpenUserSettings();
