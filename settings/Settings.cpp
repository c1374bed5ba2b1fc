/*
 * Loads the saved settings from a per-user profile and a settings store into public fields, and
 * writes them back. LoadSettings must come first: it reads the connection, then the options, then
 * the scanner list, and last matches the server against that list. The scanner records are edited
 * in memory through their list index, and the edits reach the profile file with the next
 * SaveSettings. The mailbox password takes a path of its own: it goes to the keyring if one
 * answers, otherwise into a scrambled text, and it is dropped when neither works. What was read at
 * load time (the section count, the keyring's server and mailbox) is remembered so that saving can
 * remove the old entries.
 */
#include "settings/Settings.h"

#include "log/DebugLog.h"
#include "platform/Environment.h"
#include "settings/IntList.h"
#include "settings/SecretService.h"
#include "settings/SerialNo.h"
#include "settings/UserFormat.h"
#include "settings/UserKey.h"

#include <utility>

namespace {

// Sections and keys of the three stores.
constexpr const char* kSectionServer = "Server";
constexpr const char* kSectionPreference = "Preference";
constexpr const char* kSectionWindow = "Window";
constexpr const char* kSectionConfig = "Config";
constexpr const char* kSectionScannerList = "ScannerList";

constexpr std::size_t kUserFormatBuffer = 256;
// One more than a record's field, because the reading call counts the closing NUL: a text of
// exactly kMaxChars characters still comes back whole.
constexpr std::size_t kRecordBuffer = CScannerRecord::kMaxChars + 1;
constexpr std::size_t kPinBuffer = CScannerRecord::kMaxPinChars + 1;
constexpr const char* kKeySecurity = "Security";
constexpr const char* kKeyPin = "Pin";

// Sections count from zero and follow the position in the list: the first record is "Scanner0".
// Loading, deleting and writing must build the name here alike, or old sections are left behind.
std::string ScannerSection(int nIndex)
{
    return "Scanner" + std::to_string(nIndex);
}

// Cuts at the length that LoadScanners can read back, so a record in memory equals the one found
// after the next start. Shorter texts pass unchanged.
std::string CutToRecord(std::string_view strText)
{
    return std::string(strText.substr(0, CScannerRecord::kMaxChars));
}

// The stored "Security" value: missing is Off (a record from before the value existed). A value
// this version does not know is taken as Required: a damaged or newer value never weakens the
// connection, and the login tells the user when the server does not offer TLS.
EScannerSecurity ParseSecurity(const std::string& strValue, const std::string& strSection)
{
    // LoadScanners passes an empty default, so a missing key arrives here as an empty text.
    if (strValue.empty())
        return EScannerSecurity::Off;
    if (strValue == "0")
        return EScannerSecurity::Off;
    if (strValue == "1")
        return EScannerSecurity::WhenOffered;
    if (strValue == "2")
        return EScannerSecurity::Required;
    // The comparison is on the exact text: "3", but also "01", ends here.
    DebugLogError("%s [%s] Security=%s is not a known value, TLS is required.", "CSettings::LoadSettings()",
                  strSection.c_str(), strValue.c_str());
    return EScannerSecurity::Required;
}

}  // namespace

// Reads nothing yet. The user format gets its default here so that it is usable even before
// LoadSettings has run.
CSettings::CSettings(CAppProfile profile, CSettingsStore store)
    : m_strUserFormat(kv::settings::kDefaultUserFormat), m_profile(std::move(profile)), m_store(std::move(store))
{ }

void CSettings::LoadSettings()
{
    LoadServer();

    // Three sources in order: the stored preference, the TMP variable, the platform's folder.
    // SaveSettings writes the result back, so a fallback found here becomes the stored preference.
    m_strTempDir = m_profile.GetProfileString(kSectionPreference, "Temp");
    if (m_strTempDir.empty())
        m_strTempDir = kv::platform::GetEnv("TMP");
    // An empty folder would put the staged documents in the root folder: the platform's
    // temporary folder stands in, as the system's own temporary-path call gives it.
    if (m_strTempDir.empty())
        m_strTempDir = kv::platform::TempDir();

    LoadWindow();
    LoadConfig();
    LoadScanners();
    // Needs both the server name and the finished list, so it stays last. The -1 for "not
    // registered" survives the narrowing.
    m_nCurrentScanner = static_cast<std::int16_t>(FindScannerByServer(m_strServer));
}

void CSettings::LoadServer()
{
    m_strServer = m_profile.GetProfileString(kSectionServer, "Name");
    m_strUser = m_profile.GetProfileString(kSectionServer, "User");
    m_bSavePasswd = static_cast<BOOL>(m_profile.GetProfileInt(kSectionServer, "SavePasswd", 0));
    // Password and flag are reset first, so that a second load does not keep a password from the
    // one before when nothing is stored any more.
    m_strPassword.clear();
    m_bPasswordInKeyring = false;
    // Without SavePasswd the stored "SerialNo" is not even looked at, and the password stays
    // empty.
    if (m_bSavePasswd) {
        const std::string strSerial = m_profile.GetProfileString(kSectionServer, "SerialNo");
        if (strSerial == kv::settings::kKeyringMarker) {
            // Looked up below, once the mailbox number that keys the entry is known.
            m_bPasswordInKeyring = true;
        } else if (!strSerial.empty()) {
            std::string strError;
            // A key that cannot be loaded is logged and leaves the password empty; the rest of the
            // settings still load.
            const auto key = kv::settings::LoadUserKey(kv::platform::UserDir(), false, strError);
            if (key)
                m_strPassword = kv::settings::UnscramblePassword(strSerial, *key);
            else
                DebugLogError("%s the saved password cannot be read: %s.", "CSettings::LoadSettings()",
                              strError.c_str());
        }
    }
    m_nBoxNo = static_cast<std::int16_t>(m_profile.GetProfileInt(kSectionServer, "BoxNo", 0));
    // If the lookup fails the flag stays set, so SaveSerialNo still tries to remove the entry when
    // the password is no longer to be kept.
    if (m_bPasswordInKeyring) {
        std::string strError;
        const auto password = kv::settings::LookupMailboxSecret(m_strServer, m_nBoxNo, strError);
        if (password)
            m_strPassword = *password;
        else
            DebugLogError("%s the saved password is not in the keyring: %s.", "CSettings::LoadSettings()",
                          strError.empty() ? "no entry for this server and mailbox" : strError.c_str());
    }
    // The server and mailbox fields are public and may change before the next save. These copies
    // still name the entry that was loaded, which is the one SaveSerialNo has to clear.
    m_strKeyringServer = m_strServer;
    m_nKeyringBoxNo = m_nBoxNo;
}

void CSettings::LoadWindow()
{
    // The key names here and in SaveSettings are written out twice and must change together.
    kv::settings::ParseIntList(m_profile.GetProfileString(kSectionWindow, "WndPos"), m_nWndPos);
    kv::settings::ParseIntList(m_profile.GetProfileString(kSectionWindow, "FileCol"), m_nFileCol);
    kv::settings::ParseIntList(m_profile.GetProfileString(kSectionWindow, "ScannerCol"), m_nScannerCol);
    kv::settings::ParseIntList(m_profile.GetProfileString(kSectionWindow, "MainSize"), m_nMainSize);
}

void CSettings::LoadConfig()
{
    m_nTimeout = m_store.GetRegKeyValueInt(kSectionConfig, "Timeout", kDefaultTimeout, FALSE);
    m_strUserFormat = m_store.GetRegKeyValueString(kSectionConfig, "UserFormat", kv::settings::kDefaultUserFormat,
                                                   kUserFormatBuffer, FALSE);
    // The text comes from outside the program and serves as a format, so it is checked before use.
    // A rejected one is replaced in the field, and the next SaveSettings therefore stores the
    // default too.
    if (!kv::settings::IsSafeUserFormat(m_strUserFormat)) {
        DebugLogError("%s UserFormat is not a format for one mailbox number, \"%s\" is used.",
                      "CSettings::LoadSettings()", kv::settings::kDefaultUserFormat);
        m_strUserFormat = kv::settings::kDefaultUserFormat;
    }
    m_nMaxBoxNo =
        static_cast<std::int16_t>(m_store.GetRegKeyValueInt(kSectionConfig, "MaxBoxNo", kDefaultMaxBoxNo, FALSE));
    m_nDelete = m_store.GetRegKeyValueInt(kSectionConfig, "Delete", 1, FALSE);
    // Read as an optional value: a missing port is normal and is not logged as an error.
    m_nPort = m_store.GetOptionalRegKeyValueInt(kSectionConfig, "Port", kDefaultPort);
    // The registry holds an unsigned number that arrives here as an int, so a stored 0xFFFFFFFF
    // becomes -1 and fails the lower bound; 70000 fails the upper one. Both give port 21.
    if (m_nPort < 1 || m_nPort > 65535) {
        DebugLogError("%s Port=%d is not a port number, %d is used.", "CSettings::LoadSettings()", m_nPort,
                      kDefaultPort);
        m_nPort = kDefaultPort;
    }
    // An administrator's bound on what one hostile or runaway document may cost to decode.
    m_nMaxPagePixels = m_store.GetOptionalRegKeyValueInt(kSectionConfig, "MaxPagePixels", kDefaultMaxPagePixels);
    // Zero, and values from 0x80000000 up, which arrive as negative numbers, fall back to the
    // default.
    if (m_nMaxPagePixels < 1) {
        DebugLogError("%s MaxPagePixels=%d is not a page size, %d is used.", "CSettings::LoadSettings()",
                      m_nMaxPagePixels, kDefaultMaxPagePixels);
        m_nMaxPagePixels = kDefaultMaxPagePixels;
    }
}

void CSettings::LoadScanners()
{
    // One reading of the profile file for the whole list, however long a damaged file says it is.
    const CSettingsStore::CProfileCache cache(m_store);
    // The narrowing bounds the loop at 32767 sections whatever the file says: a Count of 70000
    // becomes 4464. Zero or a negative count gives an empty list.
    const auto nCount = static_cast<std::int16_t>(m_store.GetRegKeyValueInt(kSectionScannerList, "Count", 0, TRUE));
    m_bListChanged = false;
    m_scanners.clear();
    for (int i = 0; i < nCount; ++i) {
        const std::string strSection = ScannerSection(i);
        CScannerRecord record;
        record.m_strName = m_store.GetRegKeyValueString(strSection.c_str(), "Name", "", kRecordBuffer, TRUE);
        record.m_strServer = m_store.GetRegKeyValueString(strSection.c_str(), "Server", "", kRecordBuffer, TRUE);
        record.m_eSecurity = ParseSecurity(
            m_store.GetRegKeyValueString(strSection.c_str(), kKeySecurity, "", kRecordBuffer, TRUE), strSection);
        // A damaged pin is kept as read: it matches no certificate, so the login is refused
        // rather than the scanner trusted afresh.
        record.m_strPin = m_store.GetRegKeyValueString(strSection.c_str(), kKeyPin, "", kPinBuffer, TRUE);
        // A missing section still adds a record, with empty texts, so that the position in the
        // list keeps matching the section number.
        m_scanners.push_back(std::move(record));
    }
    // Tells SaveScanners how many sections the file held, so it is taken before the list can be
    // edited.
    m_nCountAtLoad = GetScannerCount();
}

// The results of the writes are not looked at: one that fails does not keep the later ones from
// being tried.
void CSettings::SaveSettings()
{
    SaveServer();

    m_profile.WriteProfileString(kSectionPreference, "Temp", m_strTempDir);

    m_profile.WriteProfileString(kSectionWindow, "WndPos", kv::settings::FormatIntList(m_nWndPos));
    m_profile.WriteProfileString(kSectionWindow, "FileCol", kv::settings::FormatIntList(m_nFileCol));
    m_profile.WriteProfileString(kSectionWindow, "ScannerCol", kv::settings::FormatIntList(m_nScannerCol));
    m_profile.WriteProfileString(kSectionWindow, "MainSize", kv::settings::FormatIntList(m_nMainSize));

    m_store.SetRegKeyValueInt(kSectionConfig, "Timeout", m_nTimeout, FALSE);
    m_store.SetRegKeyValueString(kSectionConfig, "UserFormat", m_strUserFormat, FALSE);
    m_store.SetRegKeyValueInt(kSectionConfig, "MaxBoxNo", m_nMaxBoxNo, FALSE);
    m_store.SetRegKeyValueInt(kSectionConfig, "Port", m_nPort, FALSE);

    // The count is written even for an unchanged list, the sections only after an edit. Both use
    // GetScannerCount, so the number fits the sections that SaveScanners writes.
    m_store.SetRegKeyValueInt(kSectionScannerList, "Count", GetScannerCount(), TRUE);
    if (m_bListChanged)
        SaveScanners();
}

void CSettings::SaveServer()
{
    m_profile.WriteProfileString(kSectionServer, "Name", m_strServer);
    if (m_strUser.empty())
        m_profile.WriteProfileString(kSectionServer, "User", nullptr);
    else
        m_profile.WriteProfileString(kSectionServer, "User", m_strUser);
    m_profile.WriteProfileInt(kSectionServer, "SavePasswd", m_bSavePasswd);
    SaveSerialNo();
    m_profile.WriteProfileInt(kSectionServer, "BoxNo", m_nBoxNo);
}

// Tries the keyring first, then the scrambled form, and returns as soon as one of them has taken
// the password. What falls through both leaves "SerialNo" without a value.
void CSettings::SaveSerialNo()
{
    if (m_bSavePasswd && !m_strPassword.empty() && kv::settings::SecretServiceAvailable()) {
        std::string strError;
        // Stored under the current server and mailbox. SaveServer writes the same two values to
        // the profile, so the next LoadServer looks for the same entry.
        if (kv::settings::StoreMailboxSecret(m_strServer, m_nBoxNo, m_strPassword, strError)) {
            m_profile.WriteProfileString(kSectionServer, "SerialNo", kv::settings::kKeyringMarker);
            return;
        }
        DebugLogError("%s the password cannot be kept in the keyring (%s); the key file keeps it.",
                      "CSettings::SaveSettings()", strError.c_str());
    }
    // A password no longer kept in the keyring leaves it.
    if (m_bPasswordInKeyring && (!m_bSavePasswd || m_strPassword.empty()) && kv::settings::SecretServiceAvailable()) {
        std::string strError;
        // Clears the entry under the server and mailbox seen at load time, not the current ones,
        // which the user may have changed since.
        if (!kv::settings::ClearMailboxSecret(m_strKeyringServer, m_nKeyringBoxNo, strError))
            DebugLogError("%s the password cannot be removed from the keyring: %s.", "CSettings::SaveSettings()",
                          strError.c_str());
    }
    if (m_bSavePasswd && !m_strPassword.empty()) {
        std::string strError;
        const auto key = kv::settings::LoadUserKey(kv::platform::UserDir(), true, strError);
        // The bound of 255 is there for ScramblePassword, whose start value must lie below it.
        const auto nStart = kv::settings::GetRandomBelow(255);
        // The second test asks whether a start value was obtained, not whether it differs from
        // zero: a start of 0 is valid.
        if (key && nStart) {
            const std::string strSerial =
                kv::settings::ScramblePassword(m_strPassword, *key, static_cast<std::uint8_t>(*nStart));
            m_profile.WriteProfileString(kSectionServer, "SerialNo", strSerial);
            return;
        }
        // Never store the password under a weaker key: it is not kept this time.
        DebugLogError("%s the password cannot be saved: %s.", "CSettings::SaveSettings()",
                      key ? "no random source" : strError.c_str());
    }
    // Reached when the password is not to be saved, is empty, or could be kept in neither form.
    m_profile.WriteProfileString(kSectionServer, "SerialNo", nullptr);
}

void CSettings::SaveScanners()
{
    // The old sections go first, by the count at load time. With three loaded and one deleted,
    // Scanner0 to Scanner2 are removed and Scanner0 and Scanner1 written; otherwise Scanner2 would
    // stay in the file.
    for (int i = 0; i < m_nCountAtLoad; ++i)
        m_store.DeleteRegSectionValueString(ScannerSection(i).c_str(), TRUE);
    for (int i = 0; i < GetScannerCount(); ++i) {
        const std::string strSection = ScannerSection(i);
        const CScannerRecord& record = m_scanners[static_cast<std::size_t>(i)];
        m_store.SetRegKeyValueString(strSection.c_str(), "Name", record.m_strName, TRUE);
        m_store.SetRegKeyValueString(strSection.c_str(), "Server", record.m_strServer, TRUE);
        // The enumerators' numbers are the file format: ParseSecurity reads them back as "0", "1"
        // and "2", so they must not be renumbered.
        m_store.SetRegKeyValueInt(strSection.c_str(), kKeySecurity, static_cast<int>(record.m_eSecurity), TRUE);
        // An empty pin gets no key, and loading reads the missing key as empty again. A pin that
        // was dropped disappears because its whole section was deleted above.
        if (!record.m_strPin.empty())
            m_store.SetRegKeyValueString(strSection.c_str(), kKeyPin, record.m_strPin, TRUE);
    }
}

int CSettings::FindScannerByServer(std::string_view strServer) const
{
    for (std::size_t i = 0; i < m_scanners.size(); ++i) {
        if (m_scanners[i].m_strServer == strServer)
            return static_cast<int>(i);
    }
    return -1;
}

// A caller editing a record passes its index, so the record does not count as its own duplicate.
// With -1 no record is skipped.
BOOL CSettings::IsServerRegistered(std::string_view strServer, int nSkip) const
{
    for (std::size_t i = 0; i < m_scanners.size(); ++i) {
        if (static_cast<int>(i) != nSkip && m_scanners[i].m_strServer == strServer)
            return TRUE;
    }
    return FALSE;
}

// Appends, so the indices of the other records stay valid. Duplicates are not refused here;
// IsServerRegistered answers that question for the caller.
void CSettings::AddScanner(std::string_view strServer, std::string_view strName)
{
    CScannerRecord record;
    record.m_strName = CutToRecord(strName);
    record.m_strServer = CutToRecord(strServer);
    m_scanners.push_back(std::move(record));
    m_bListChanged = true;
}

void CSettings::EditScanner(int nIndex, std::string_view strServer, std::string_view strName)
{
    if (nIndex >= 0 && nIndex < GetScannerCount()) {
        CScannerRecord& record = m_scanners[static_cast<std::size_t>(nIndex)];
        // Cut before the comparison, since the record holds the cut text: an overlong server
        // entered again unchanged would otherwise look new and lose its pin.
        std::string strNewServer = CutToRecord(strServer);
        if (strNewServer != record.m_strServer)
            record.m_strPin.clear();
        record.m_strServer = std::move(strNewServer);
        record.m_strName = CutToRecord(strName);
    }
    m_bListChanged = true;
}

void CSettings::SetScannerSecurity(int nIndex, EScannerSecurity eSecurity)
{
    if (nIndex >= 0 && nIndex < GetScannerCount())
        m_scanners[static_cast<std::size_t>(nIndex)].m_eSecurity = eSecurity;
    m_bListChanged = true;
}

void CSettings::SetScannerPin(int nIndex, std::string_view strPin)
{
    // An empty text takes the pin away. The cut matches kPinBuffer, so a stored pin is read back
    // at the same length.
    if (nIndex >= 0 && nIndex < GetScannerCount())
        m_scanners[static_cast<std::size_t>(nIndex)].m_strPin =
            std::string(strPin.substr(0, CScannerRecord::kMaxPinChars));
    m_bListChanged = true;
}

// The pointer leads into the list itself: adding or deleting a scanner, or loading again, can make
// it invalid, so it should not be kept across those calls.
const CScannerRecord* CSettings::FindScannerRecord(std::string_view strServer) const
{
    const int nIndex = FindScannerByServer(strServer);
    return nIndex < 0 ? nullptr : &m_scanners[static_cast<std::size_t>(nIndex)];
}

void CSettings::DeleteScanner(int nIndex)
{
    // Later records move down by one: after deleting index 1, the former index 2 is index 1.
    // Indices held by a caller must be adjusted.
    if (nIndex >= 0 && nIndex < GetScannerCount())
        m_scanners.erase(m_scanners.begin() + nIndex);
    m_bListChanged = true;
}
