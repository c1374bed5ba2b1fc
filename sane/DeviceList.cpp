/*
 * Collects the scanners to offer from two sources into one list. GatherDevices takes the user's
 * saved scanners first, then the entries that ParseKorvelConf finds in the text of ReadKorvelConf.
 * Both sources pass through ParseDeviceAddress and AddOnce, so addresses are checked and repeats
 * dropped in one place. An unusable entry is logged and skipped without stopping the rest.
 */
#include "sane/DeviceList.h"

#include "log/DebugLog.h"
#include "platform/Environment.h"
#include "settings/Settings.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace {

constexpr const char* kDefaultConfigDir = "/etc/sane.d";
constexpr const char* kConfFile = "korvel.conf";
// Bounds on what a configuration file can make the backend hold.
constexpr std::size_t kMaxConfBytes = 64 * 1024;
constexpr std::size_t kMaxDevices = 256;

std::string_view Trim(std::string_view strText)
{
    const auto bBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!strText.empty() && bBlank(strText.front()))
        strText.remove_prefix(1);
    while (!strText.empty() && bBlank(strText.back()))
        strText.remove_suffix(1);
    return strText;
}

// The first entry for an address wins and keeps its name. Host and port are compared exactly, so
// the same host with and without a port counts as two. Beyond kMaxDevices, entries are dropped
// without a log line.
void AddOnce(std::vector<CDeviceEntry>& devices, CDeviceEntry entry)
{
    const bool bKnown = std::any_of(devices.begin(), devices.end(),
                                    [&](const CDeviceEntry& known) { return known.m_address == entry.m_address; });
    if (!bKnown && devices.size() < kMaxDevices)
        devices.push_back(std::move(entry));
}

// The first korvel.conf of the configuration folders, empty when there is none.
std::string ReadKorvelConf()
{
    for (const std::string& strFolder : SaneConfigFolders(kDefaultConfigDir)) {
        std::ifstream in(strFolder + "/" + kConfFile, std::ios::binary);
        // The first file that opens is used alone, even if it is empty; files in later folders are
        // not merged in.
        if (!in)
            continue;
        std::string strText(kMaxConfBytes, '\0');
        in.read(strText.data(), static_cast<std::streamsize>(strText.size()));
        // A shorter file leaves the buffer's tail as zero bytes, so cut it to what was really
        // read.
        strText.resize(static_cast<std::size_t>(in.gcount()));
        // Tells a file of exactly kMaxConfBytes, which is complete, from a longer one: only the
        // latter still has a byte to peek at.
        if (in.peek() != std::char_traits<char>::eof())
            DebugLogError("%s %s/%s is longer than %zu bytes; the rest is not read.",
                          "SANE backend:", strFolder.c_str(), kConfFile, kMaxConfBytes);
        return strText;
    }
    return {};
}

}  // namespace

std::vector<CDeviceEntry> ParseKorvelConf(std::string_view strText)
{
    std::vector<CDeviceEntry> devices;
    int nLine = 0;
    while (!strText.empty()) {
        const std::size_t nEnd = strText.find('\n');
        std::string_view strLine = strText.substr(0, nEnd);
        // The last line may lack a line feed; then everything is removed and the loop ends.
        strText.remove_prefix(nEnd == std::string_view::npos ? strText.size() : nEnd + 1);
        ++nLine;
        // Everything from '#' on is a comment, even directly after a word. Trim also removes the
        // carriage return of a CRLF file.
        strLine = Trim(strLine.substr(0, strLine.find('#')));
        if (strLine.empty())
            continue;
        // "scanner", the name (may hold blanks), the address last.
        const std::size_t nFirstBlank = strLine.find_first_of(" \t");
        const std::size_t nLastBlank = strLine.find_last_of(" \t");
        // For "scanner Front Desk scan1:2121" the first and last blanks enclose the name "Front
        // Desk". With "scanner scan1" both are the same blank, so the name is missing and the line
        // is refused.
        if (strLine.substr(0, nFirstBlank) != "scanner" || nFirstBlank == std::string_view::npos ||
            nLastBlank <= nFirstBlank) {
            DebugLogError("%s %s line %d is not \"scanner NAME HOST[:PORT]\"; passed over.", "SANE backend:", kConfFile,
                          nLine);
            continue;
        }
        const auto address = ParseDeviceAddress(strLine.substr(nLastBlank + 1));
        const std::string_view strName = Trim(strLine.substr(nFirstBlank, nLastBlank - nFirstBlank));
        // The name can still be empty here: two blanks between "scanner" and the address pass the
        // test above but trim to nothing.
        if (!address || strName.empty()) {
            DebugLogError("%s %s line %d names no scanner address; passed over.", "SANE backend:", kConfFile, nLine);
            continue;
        }
        AddOnce(devices, CDeviceEntry{*address, std::string(strName)});
    }
    return devices;
}

std::vector<std::string> SaneConfigFolders(const std::string& strDefault)
{
    const std::string strSetting = kv::platform::GetEnv("SANE_CONFIG_DIR");
    if (strSetting.empty())
        return {strDefault};
    std::vector<std::string> astrFolders;
    std::stringstream stream(strSetting);
    for (std::string strFolder; std::getline(stream, strFolder, ':');) {
        if (!strFolder.empty())
            astrFolders.push_back(strFolder);
    }
    // std::getline yields no empty part after a final ':', so the last character is tested
    // instead: "/a:" gives /a and then the default, and ":" gives the default alone.
    if (strSetting.back() == ':')
        astrFolders.push_back(strDefault);
    return astrFolders;
}

CSettings OpenUserSettings()
{
    CSettings settings(CAppProfile("Verdane", "Korvel 7020K"),
                       CSettingsStore("SOFTWARE\\Verdane\\Korvel 7020K\\", "KV7020K_Scan.ini"));
    // Loaded before the return, so that GatherDevices can go straight to the scanner list.
    settings.LoadSettings();
    return settings;
}

std::vector<CDeviceEntry> GatherDevices()
{
    std::vector<CDeviceEntry> devices;
    const CSettings settings = OpenUserSettings();
    for (const CScannerRecord& record : settings.Scanners()) {
        const auto address = ParseDeviceAddress(record.m_strServer);
        // A saved server must be a bare host; one with a port is logged and passed over, although
        // korvel.conf accepts that form.
        if (address && address->m_nPort == 0)
            AddOnce(devices, CDeviceEntry{*address, record.m_strName});
        else
            DebugLogError("%s the scanner list's server of \"%s\" is no host name; passed over.",
                          "SANE backend:", record.m_strName.c_str());
    }
    // Added after the user's list, so for an address in both, the user's own name for it stays.
    for (CDeviceEntry& entry : ParseKorvelConf(ReadKorvelConf()))
        AddOnce(devices, std::move(entry));
    return devices;
}
