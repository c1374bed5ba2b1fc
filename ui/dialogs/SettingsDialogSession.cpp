/*
 * Carries what the dialogs read and change to the shared settings object, and passes connection
 * changes on to the mailbox client. In a login the order is BeginScannerChoice, SelectScanner,
 * then RememberLogin, which completes the fields and hands the client the whole connection. Most
 * other methods read or write one settings field or forward to the scanner registry, so a change
 * is seen by whoever else holds the same settings.
 */
#include "ui/dialogs/SettingsDialogSession.h"

#include "mailbox/ConnectionSettings.h"
#include "mailbox/MailboxClient.h"
#include "settings/Settings.h"
#include "settings/UserFormat.h"
#include "ui/dialogs/TrustScanner.h"

#include <cstdint>

POINT CSettingsDialogSession::SavedWindowCenter() const
{
    return POINT{m_settings.m_nWndPos[0], m_settings.m_nWndPos[1]};
}

void CSettingsDialogSession::RememberWindowCenter(POINT ptCenter)
{
    // The order x, y must match the one SavedWindowCenter reads.
    m_settings.m_nWndPos = {static_cast<int>(ptCenter.x), static_cast<int>(ptCenter.y)};
}

int CSettingsDialogSession::MaxBoxNo() const
{
    return m_settings.m_nMaxBoxNo;
}

void CSettingsDialogSession::RememberLogin(int nBoxNo, const std::string& strPassword, BOOL bSavePassword)
{
    // The number must fit in 16 bits, as the stored value is narrowed while the user name is built
    // from the full one.
    m_settings.m_nBoxNo = static_cast<std::int16_t>(nBoxNo);
    m_settings.m_strUser = kv::settings::FormatUserName(m_settings.m_strUserFormat, nBoxNo);
    // Stored whatever the save flag says; SavedPassword is what withholds it when the flag is off.
    m_settings.m_strPassword = strPassword;
    m_settings.m_bSavePasswd = bSavePassword != FALSE ? TRUE : FALSE;
    // Comes last, because the client is filled from the fields set above.
    PrepareClient();
}

ETrustAnswer CSettingsDialogSession::OfferToTrustScanner(const CMailboxError& error, HWND hWnd)
{
    return kv::ui::OfferToTrustScanner(error, m_settings, m_client, hWnd, m_bMayAskTrust);
}

const std::vector<CScannerRecord>& CSettingsDialogSession::Scanners() const
{
    return m_settings.Scanners();
}

BOOL CSettingsDialogSession::IsServerRegistered(std::string_view strServer, int nSkip) const
{
    return m_settings.IsServerRegistered(strServer, nSkip);
}

void CSettingsDialogSession::AddScanner(std::string_view strServer, std::string_view strName)
{
    m_settings.AddScanner(strServer, strName);
}

void CSettingsDialogSession::EditScanner(int nIndex, std::string_view strServer, std::string_view strName)
{
    m_settings.EditScanner(nIndex, strServer, strName);
}

void CSettingsDialogSession::DeleteScanner(int nIndex)
{
    m_settings.DeleteScanner(nIndex);
}

void CSettingsDialogSession::SetScannerSecurity(int nIndex, EScannerSecurity eSecurity)
{
    m_settings.SetScannerSecurity(nIndex, eSecurity);
}

std::array<int, 2> CSettingsDialogSession::ScannerColumnWidths() const
{
    return m_settings.m_nScannerCol;
}

void CSettingsDialogSession::RememberScannerColumnWidths(const std::array<int, 2>& anWidths)
{
    m_settings.m_nScannerCol = anWidths;
}

std::string CSettingsDialogSession::SaveFolder() const
{
    return m_settings.m_strTempDir;
}

void CSettingsDialogSession::ChooseSaveFolder(const std::string& strFolder)
{
    m_settings.m_strTempDir = strFolder;
}

int CSettingsDialogSession::MailboxNumber() const
{
    return m_settings.m_nBoxNo;
}

std::array<int, 3> CSettingsDialogSession::FileColumnWidths() const
{
    return m_settings.m_nFileCol;
}

void CSettingsDialogSession::RememberFileColumnWidths(const std::array<int, 3>& anWidths)
{
    m_settings.m_nFileCol = anWidths;
}

std::array<int, 2> CSettingsDialogSession::WindowSize() const
{
    return m_settings.m_nMainSize;
}

void CSettingsDialogSession::RememberWindowSize(const std::array<int, 2>& anSize)
{
    m_settings.m_nMainSize = anSize;
}

void CSettingsDialogSession::BeginScannerChoice()
{
    m_settings.m_strServer.clear();
    // The client is told as well, so that it does not keep the server of an earlier choice.
    m_client.SetServer(m_settings.m_strServer);
}

void CSettingsDialogSession::SelectScanner(int nIndex)
{
    // Outside the list the current scanner and the client's server stay as they were, but the
    // login fields below are still reset.
    if (nIndex >= 0 && nIndex < m_settings.GetScannerCount()) {
        m_settings.m_nCurrentScanner = static_cast<std::int16_t>(nIndex);
        m_settings.m_strServer = m_settings.Scanners()[static_cast<std::size_t>(nIndex)].m_strServer;
        m_client.SetServer(m_settings.m_strServer);
    }
    // Number and password belong to one scanner's mailbox, so they are dropped even when the same
    // scanner is chosen again. Until RememberLogin runs, SavedBoxNo answers 0 and SavedPassword an
    // empty text.
    m_settings.m_bSavePasswd = FALSE;
    m_settings.m_nBoxNo = 0;
    m_settings.m_strPassword.clear();
}

int CSettingsDialogSession::SavedBoxNo() const
{
    return m_settings.m_nBoxNo;
}

BOOL CSettingsDialogSession::IsPasswordSaved() const
{
    return m_settings.m_bSavePasswd != FALSE ? TRUE : FALSE;
}

std::string CSettingsDialogSession::SavedPassword() const
{
    // The field can hold the password of the running login although the user did not ask to save
    // it, so the flag decides.
    return m_settings.m_bSavePasswd != FALSE ? m_settings.m_strPassword : std::string();
}

// SelectScanner gives the client only the server; this applies the connection settings as a whole.
void CSettingsDialogSession::PrepareClient()
{
    kv::mailbox::ApplyConnectionSettings(m_settings, m_client);
}
