// CScannerSettingsDlg: the name, server and Security of one scanner entry, new or edited. OK
// checks name and server and refuses a server that another entry already has.
#pragma once

#include "resources/ResourceIds.h"
#include "ui/dialogs/DialogSession.h"
#include "ui/toolkit/Dialog.h"

#include <string>

// Each name is one line of at most this many characters (the registry's field).
inline constexpr int kScannerFieldMaxChars = 64;

class CScannerSettingsDlg : public CDialog {
public:
    // The session's registry, whose other entries' servers must differ from this one's.
    explicit CScannerSettingsDlg(const CScannerListDlgSession& session, CWnd* pParent = nullptr);

    std::string m_strServer;  // edit 5020
    std::string m_strName;    // edit 5019
    int m_nIndex = -1;        // the entry being edited, -1 for a new one
    // Radio group 5024..5026; a new entry asks for TLS when the scanner offers it.
    EScannerSecurity m_eSecurity = EScannerSecurity::WhenOffered;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;

private:
    // Refuses a name that is not one line of printable text fitting its field: message
    // nEmptyId for an empty or broken line, the field-size message for a long one.
    bool CheckField(const std::string& strText, int nEditId, UINT nEmptyId);

    const CScannerListDlgSession& m_session;
};

// One line of text without control characters.
bool IsSingleLineText(const std::string& strText);
