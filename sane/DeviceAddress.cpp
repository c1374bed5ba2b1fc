/*
 * Converts between device names and CDeviceAddress. ParseDeviceAddress strips the optional prefix,
 * splits host from port and passes each part through a check before storing it; one failed check
 * rejects the whole name. Name() puts the parts together again in a form the parser accepts.
 */
#include "sane/DeviceAddress.h"

#include <cctype>
#include <charconv>

namespace {

// Longest host name (DNS) and longest device name accepted.
constexpr std::size_t kMaxHost = 253;

// Checks length, first character and character set only; dotted IPv4 addresses pass too, but a
// colon never does.
bool IsHostName(std::string_view strHost)
{
    if (strHost.empty() || strHost.size() > kMaxHost || strHost.front() == '-' || strHost.front() == '.')
        return false;
    for (const char c : strHost) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.' && c != '_')
            return false;
    }
    return true;
}

// A filter on characters, not a full check of the address grammar. The colon is required, and dots
// are allowed for an embedded IPv4 tail.
bool IsIpv6Text(std::string_view strHost)
{
    if (strHost.size() < 2 || strHost.size() > 45 || strHost.find(':') == std::string_view::npos)
        return false;
    for (const char c : strHost) {
        if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.')
            return false;
    }
    return true;
}

std::optional<int> ParsePort(std::string_view strPort)
{
    int nPort = 0;
    const auto [pEnd, ec] = std::from_chars(strPort.data(), strPort.data() + strPort.size(), nPort);
    // The number must use up the whole text, so "21x" is refused. Port 0 is refused as well, since
    // m_nPort uses 0 for "none given".
    if (strPort.empty() || ec != std::errc() || pEnd != strPort.data() + strPort.size() || nPort < 1 || nPort > 65535)
        return std::nullopt;
    return nPort;
}

}  // namespace

std::string CDeviceAddress::Name() const
{
    // Only an IPv6 host holds a colon; the brackets keep its colons apart from the one before the
    // port.
    std::string strName = m_strHost.find(':') != std::string::npos ? "[" + m_strHost + "]" : m_strHost;
    if (m_nPort != 0)
        strName += ":" + std::to_string(m_nPort);
    return strName;
}

std::optional<CDeviceAddress> ParseDeviceAddress(std::string_view strName)
{
    if (strName.substr(0, kDevicePrefix.size()) == kDevicePrefix)
        strName.remove_prefix(kDevicePrefix.size());
    CDeviceAddress address;
    std::string_view strPort;
    if (!strName.empty() && strName.front() == '[') {
        const std::size_t nClose = strName.find(']');
        if (nClose == std::string_view::npos)
            return std::nullopt;
        const std::string_view strHost = strName.substr(1, nClose - 1);
        if (!IsIpv6Text(strHost))
            return std::nullopt;
        address.m_strHost = std::string(strHost);
        const std::string_view strRest = strName.substr(nClose + 1);
        if (!strRest.empty()) {
            if (strRest.front() != ':')
                return std::nullopt;
            strPort = strRest.substr(1);
            if (strPort.empty())
                return std::nullopt;
        }
    } else {
        // An IPv6 address without brackets is cut at its first colon: "fd00::5" leaves ":5" as the
        // port, which ParsePort refuses.
        const std::size_t nColon = strName.find(':');
        const std::string_view strHost = strName.substr(0, nColon);
        if (!IsHostName(strHost))
            return std::nullopt;
        address.m_strHost = std::string(strHost);
        if (nColon != std::string_view::npos) {
            strPort = strName.substr(nColon + 1);
            // "host:" is refused here; otherwise the empty port would pass for no port at all.
            if (strPort.empty())
                return std::nullopt;
        }
    }
    if (!strPort.empty()) {
        const auto nPort = ParsePort(strPort);
        if (!nPort)
            return std::nullopt;
        address.m_nPort = *nPort;
    }
    return address;
}
