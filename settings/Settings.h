// Everything the data source remembers between uses, held by the session: the connection last
// used, the preferences, the window geometry, the machine-wide options and the registered
// scanners. LoadSettings fills them from the three stores (per-user registry, machine-wide
// registry, profile file); SaveSettings writes them back.
#pragma once

#include "settings/AppProfile.h"
#include "settings/ScannerRecord.h"
#include "settings/SettingsStore.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CSettings {
public:
    // The defaults of the machine-wide options.
    static constexpr int kDefaultTimeout = 20000;
    static constexpr int kDefaultPort = 21;
    static constexpr std::int16_t kDefaultMaxBoxNo = 300;
    // Pages of more pixels are refused (300 million: A3 at 1200 dpi).
    static constexpr int kDefaultMaxPagePixels = 300'000'000;

    CSettings(CAppProfile profile, CSettingsStore store);

    void LoadSettings();
    void SaveSettings();

    // Index of the first record whose server equals the text (case-sensitive), -1 if none.
    int FindScannerByServer(std::string_view strServer) const;
    // True when a record other than the one at nSkip has that server.
    BOOL IsServerRegistered(std::string_view strServer, int nSkip) const;
    // Add, edit and delete mark the list as changed, also when the index is out of range.
    // Names and servers longer than a record's field are cut to it.
    void AddScanner(std::string_view strServer, std::string_view strName);
    void EditScanner(int nIndex, std::string_view strServer, std::string_view strName);
    void DeleteScanner(int nIndex);
    // The protection and the trusted certificate of one record; like the edits above they mark
    // the list as changed. A new server (EditScanner with another server) drops the pin: the
    // certificate trusted belonged to the device at the old address.
    void SetScannerSecurity(int nIndex, EScannerSecurity eSecurity);
    void SetScannerPin(int nIndex, std::string_view strPin);
    // The record whose server equals the text, nullptr if none.
    const CScannerRecord* FindScannerRecord(std::string_view strServer) const;

    const std::vector<CScannerRecord>& Scanners() const { return m_scanners; }
    int GetScannerCount() const { return static_cast<int>(m_scanners.size()); }
    int GetCountAtLoad() const { return m_nCountAtLoad; }
    bool IsListChanged() const { return m_bListChanged; }

    const CAppProfile& Profile() const { return m_profile; }
    const CSettingsStore& Store() const { return m_store; }

    // Connection ("Server", per user). The FTP client works with copies of these.
    std::string m_strServer;
    std::string m_strUser;
    std::string m_strPassword;
    BOOL m_bSavePasswd = FALSE;
    std::int16_t m_nBoxNo = 0;
    // Preferences ("Preference", per user): the folder that receives downloaded files.
    std::string m_strTempDir;
    // Window geometry ("Window", per user): the shared window centre (x, y; -1 for none) and the
    // column widths of the file list (Name, Date/Time, Size) and of the scanner list.
    std::array<int, 2> m_nWndPos{-1, -1};
    std::array<int, 3> m_nFileCol{150, 120, 55};
    std::array<int, 2> m_nScannerCol{100, 200};
    // The mailbox window's size (width, height in pixels; -1 for its template's size).
    std::array<int, 2> m_nMainSize{-1, -1};
    // Machine-wide options ("Config").
    int m_nTimeout = kDefaultTimeout;  // milliseconds, every FTP time-out and the connect wait
    int m_nPort = kDefaultPort;        // the scanner's FTP port
    std::string m_strUserFormat;       // always a safe format (UserFormat.h)
    std::int16_t m_nMaxBoxNo = kDefaultMaxBoxNo;
    int m_nDelete = 1;                             // remove transferred files from the mailbox; never written
    int m_nMaxPagePixels = kDefaultMaxPagePixels;  // largest page decoded ("MaxPagePixels"); never written
    // The record whose server equals m_strServer, -1 when none does.
    std::int16_t m_nCurrentScanner = -1;

private:
    void LoadServer();
    void LoadWindow();
    void LoadConfig();
    void LoadScanners();
    void SaveServer();
    void SaveSerialNo();
    void SaveScanners();

    CAppProfile m_profile;
    CSettingsStore m_store;
    std::vector<CScannerRecord> m_scanners;
    int m_nCountAtLoad = 0;
    bool m_bListChanged = false;
    // "SerialNo" said the password is in the keyring, under this server and mailbox.
    bool m_bPasswordInKeyring = false;
    std::string m_strKeyringServer;
    std::int16_t m_nKeyringBoxNo = 0;
};
