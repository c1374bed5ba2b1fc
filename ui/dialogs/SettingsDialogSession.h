// The dialogs' session over the user's settings and the mailbox client: the one place where
// what the user did in a dialog becomes a settings field. The session's login sequence uses it
// for the dialogs it shows and for the scanner choice; tests and kv-screens give it their own
// settings.
#pragma once

#include "ui/dialogs/DialogSession.h"

class CMailboxClient;
class CSettings;

class CSettingsDialogSession final : public CLoginDlgSession,
                                     public CScannerListDlgSession,
                                     public CMainDlgPreferences {
public:
    // Both must outlive this object.
    CSettingsDialogSession(CSettings& settings, CMailboxClient& client) : m_settings(settings), m_client(client) { }

    POINT SavedWindowCenter() const override;
    void RememberWindowCenter(POINT ptCenter) override;

    int MaxBoxNo() const override;
    // Stores the mailbox number, the user name it gives, the password and the save flag, then
    // gives the client the whole connection of the settings.
    void RememberLogin(int nBoxNo, const std::string& strPassword, BOOL bSavePassword) override;
    ETrustAnswer OfferToTrustScanner(const CMailboxError& error, HWND hWnd) override;
    // Unattended use never asks whether to trust a certificate.
    void SetMayAskTrust(bool bMayAsk) { m_bMayAskTrust = bMayAsk; }

    const std::vector<CScannerRecord>& Scanners() const override;
    BOOL IsServerRegistered(std::string_view strServer, int nSkip) const override;
    void AddScanner(std::string_view strServer, std::string_view strName) override;
    void EditScanner(int nIndex, std::string_view strServer, std::string_view strName) override;
    void DeleteScanner(int nIndex) override;
    void SetScannerSecurity(int nIndex, EScannerSecurity eSecurity) override;
    std::array<int, 2> ScannerColumnWidths() const override;
    void RememberScannerColumnWidths(const std::array<int, 2>& anWidths) override;

    std::string SaveFolder() const override;
    void ChooseSaveFolder(const std::string& strFolder) override;
    int MailboxNumber() const override;
    std::array<int, 3> FileColumnWidths() const override;
    void RememberFileColumnWidths(const std::array<int, 3>& anWidths) override;
    std::array<int, 2> WindowSize() const override;
    void RememberWindowSize(const std::array<int, 2>& anSize) override;

    // --- The login sequence.
    // The scanner list is about to be shown: no server is current until one is chosen.
    void BeginScannerChoice();
    // The record at nIndex becomes the current scanner and the client's server; its mailbox
    // and password are still to be given. An index outside the list changes nothing but that.
    void SelectScanner(int nIndex);
    // The login dialog opens with these.
    int SavedBoxNo() const;
    BOOL IsPasswordSaved() const;
    // The saved password, empty unless it is saved.
    std::string SavedPassword() const;
    // The client gets the whole connection of the settings.
    void PrepareClient();

private:
    CSettings& m_settings;
    CMailboxClient& m_client;
    bool m_bMayAskTrust = true;
};
