// Dialog data exchange and validation: DoDataExchange moves member values into the controls
// (m_bSaveAndValidate FALSE) or takes them back with validation (TRUE). A failed validation
// shows the class library's message, puts the focus on the control and ends UpdateData with
// FALSE.
#pragma once

#include "resources/ResourceIds.h"
#include "resources/WinDefs.h"

#include <string>

class CDialog;
class CWnd;

// Thrown by CDataExchange::Fail; UpdateData catches it.
struct CUserException { };

// The class library's own message texts.

class CDataExchange {
public:
    CDataExchange(CDialog* pDlgWnd, BOOL bSaveAndValidate)
        : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) { }

    CWnd* PrepareCtrl(int nIDC);
    CWnd* PrepareEditCtrl(int nIDC);
    [[noreturn]] void Fail();
    int LastControlId() const { return m_nIdLastControl; }

    BOOL m_bSaveAndValidate;
    CDialog* m_pDlgWnd;

private:
    int m_nIdLastControl = 0;
    bool m_bEditLastControl = false;
};

void DDX_Text(CDataExchange* pDX, int nIDC, std::string& value);
void DDX_Text(CDataExchange* pDX, int nIDC, int& value);
void DDX_Check(CDataExchange* pDX, int nIDC, int& value);
// The radio group that starts with the radio button nIDC: value is the position of the checked
// button in the group (0 for nIDC), -1 for none.
void DDX_Radio(CDataExchange* pDX, int nIDC, int& value);
// Binds a control object (a CListCtrl, CProgressCtrl, ...) to the dialog's control.
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);
// Limits the edit of the last DDX_Text to nChars characters, and refuses a longer value.
void DDV_MaxChars(CDataExchange* pDX, const std::string& value, int nChars);
void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal);

// The class library's integer parse: blanks (space, tab) around an optional sign and decimal
// digits; fails for an empty text, trailing characters, a value outside 32 bits, and for a
// zero not written with a leading '0' (as "+0" or "-0").
bool AfxParseInt(const std::string& strText, int& nValue);
// Replaces %1 and %2 in a message text.
std::string AfxFormatString2(const std::string& strFormat, const std::string& str1, const std::string& str2);
