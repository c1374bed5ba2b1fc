// A scanner's address as SANE names the device: HOST[:PORT], an IPv6 address in brackets
// ([fd00::5]:2121). Only names and addresses of the usual characters are accepted, so that a
// device name from a command line or a configuration file never carries anything else.
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct CDeviceAddress {
    std::string m_strHost;  // without brackets
    int m_nPort = 0;        // 0: the machine-wide FTP port

    // The device name without the backend's prefix: HOST, HOST:PORT, [V6] or [V6]:PORT.
    std::string Name() const;
    bool operator==(const CDeviceAddress&) const = default;
};

// The address of "HOST[:PORT]" (a leading "korvel:" is allowed); none when it is not one.
std::optional<CDeviceAddress> ParseDeviceAddress(std::string_view strName);

// The backend's prefix of device names.
inline constexpr std::string_view kDevicePrefix = "korvel:";
