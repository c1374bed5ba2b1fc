/*
 * Moves the server, name and security choice between the members and the controls, and lets OK
 * close the dialog only when both texts pass. UpdateData runs the exchange, whose length limits
 * can already stop it; CheckField then tests the name and the server, and the session is asked
 * about a duplicate last. A refusal leaves the dialog open for the user to correct the field.
 */
#include "ui/dialogs/ScannerSettingsDlg.h"

#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "ui/toolkit/DataExchange.h"
#include "ui/toolkit/ResourceText.h"

bool IsSingleLineText(const std::string& strText)
{
    for (const char ch : strText) {
        // Bytes of 0x80 and above pass, so UTF-8 text is accepted; with a signed char they would
        // compare as negative and count as control characters.
        const auto uch = static_cast<unsigned char>(ch);
        if (uch < 0x20 || uch == 0x7F)
            return false;
    }
    return true;
}

CScannerSettingsDlg::CScannerSettingsDlg(const CScannerListDlgSession& session, CWnd* pParent)
    : CDialog(IDD_SCANNER_SETTINGS, pParent), m_session(session)
{ }

void CScannerSettingsDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_EDIT_SERVER_NAME, m_strServer);
    DDV_MaxChars(pDX, m_strServer, kScannerFieldMaxChars);
    DDX_Text(pDX, IDC_EDIT_SCANNER_NAME, m_strName);
    DDV_MaxChars(pDX, m_strName, kScannerFieldMaxChars);
    // The buttons follow the values' order: Off, When offered, Required.
    int nSecurity = static_cast<int>(m_eSecurity);
    DDX_Radio(pDX, IDC_RADIO_SECURITY_OFF, nSecurity);
    // With no button checked the exchange gives -1, and the earlier choice is kept.
    if (pDX->m_bSaveAndValidate && nSecurity >= static_cast<int>(EScannerSecurity::Off) &&
        nSecurity <= static_cast<int>(EScannerSecurity::Required))
        m_eSecurity = static_cast<EScannerSecurity>(nSecurity);
}

bool CScannerSettingsDlg::CheckField(const std::string& strText, int nEditId, UINT nEmptyId)
{
    if (strText.empty() || !IsSingleLineText(strText)) {
        MessageBox(kv::res::LoadResString(nEmptyId), nullptr, MB_OK);
        GotoDlgCtrl(GetDlgItem(nEditId));
        return false;
    }
    // The registry's field holds 64 bytes: a text of wider characters that is longer would be
    // cut, so it is refused instead.
    if (strText.size() > static_cast<std::size_t>(kScannerFieldMaxChars)) {
        // DDV_MaxChars counts UTF-16 units, this test counts bytes: 40 letters of two bytes pass
        // there as 40 and stop here as 80.
        MessageBox(
            AfxFormatString2(AfxClassLibraryText(AFX_IDP_PARSE_STRING_SIZE), std::to_string(kScannerFieldMaxChars), ""),
            nullptr, MB_OK);
        GotoDlgCtrl(GetDlgItem(nEditId));
        return false;
    }
    return true;
}

void CScannerSettingsDlg::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    // The first failure ends the test, so at most one message appears.
    if (!CheckField(m_strName, IDC_EDIT_SCANNER_NAME, IDS_ENTER_SCANNER_NAME) ||
        !CheckField(m_strServer, IDC_EDIT_SERVER_NAME, IDS_ENTER_SERVER_NAME))
        return;
    // Only servers must be unique (byte for byte); the entry being edited may keep its own.
    if (m_session.IsServerRegistered(m_strServer, m_nIndex)) {
        MessageBox(kv::res::FormatResString(IDS_ALREADY_REGISTERED, {m_strServer}), nullptr, MB_OK);
        GotoDlgCtrl(GetDlgItem(IDC_EDIT_SERVER_NAME));
        return;
    }
    EndDialog(IDOK);
}
