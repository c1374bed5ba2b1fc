/*
 * Copies values between dialog members and controls, in the direction m_bSaveAndValidate gives,
 * and checks them on the way back. The DDX functions look their control up through the exchange
 * object, which remembers it as the last one; the DDV functions and Fail rely on that memory, so a
 * check must directly follow the exchange of its own control. A failed check shows its message and
 * throws, which skips the rest of DoDataExchange and makes UpdateData answer FALSE.
 */
#include "ui/toolkit/DataExchange.h"

#include "resources/StringTable.h"
#include "ui/toolkit/ControlText.h"
#include "ui/toolkit/Dialog.h"
#include "ui/toolkit/MessageBoxQt.h"
#include "ui/toolkit/ResourceText.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QLineEdit>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

bool IsBlank(char ch)
{
    return ch == ' ' || ch == '\t';
}

qsizetype CharacterCount(const std::string& str)
{
    // Counts UTF-16 units, the measure QLineEdit's maximum length uses too: an emoji outside the
    // basic plane counts as two.
    return QString::fromUtf8(str.data(), static_cast<qsizetype>(str.size())).size();
}

}  // namespace

CWnd* CDataExchange::PrepareCtrl(int nIDC)
{
    // Remembered even when the dialog has no such control.
    m_nIdLastControl = nIDC;
    m_bEditLastControl = false;
    return m_pDlgWnd->GetDlgItem(nIDC);
}

CWnd* CDataExchange::PrepareEditCtrl(int nIDC)
{
    CWnd* pControl = PrepareCtrl(nIDC);
    // Set after PrepareCtrl, which clears it.
    m_bEditLastControl = true;
    return pControl;
}

void CDataExchange::Fail()
{
    // While loading, the user has typed nothing to correct, so the focus stays where it is.
    if (!m_bSaveAndValidate)
        throw CUserException{};
    if (CWnd* pControl = m_pDlgWnd->GetDlgItem(m_nIdLastControl)) {
        pControl->SetFocus();
        if (auto* pEdit = qobject_cast<QLineEdit*>(pControl->Widget()); pEdit != nullptr && m_bEditLastControl)
            pEdit->selectAll();
    }
    // Members exchanged before the failure keep their new values; there is no rollback.
    throw CUserException{};
}

bool AfxParseInt(const std::string& strText, int& nValue)
{
    const char* psz = strText.c_str();
    while (IsBlank(*psz))
        ++psz;
    const char chFirst = *psz;
    // Only an optional sign and digits may start the number (strtoll also skips other blanks).
    const char* pszDigits = (chFirst == '+' || chFirst == '-') ? psz + 1 : psz;
    if (*pszDigits < '0' || *pszDigits > '9')
        return false;
    errno = 0;
    char* pszEnd = nullptr;
    // Parsed in 64 bits so that 2147483648 is seen as too large before the cast to int.
    const long long llValue = std::strtoll(psz, &pszEnd, 10);
    if (errno == ERANGE || llValue < INT_MIN || llValue > INT_MAX)
        return false;
    if (llValue == 0 && chFirst != '0')
        return false;
    psz = pszEnd;
    while (IsBlank(*psz))
        ++psz;
    // The length test catches a NUL inside the text: for "12", NUL, "x" the scan stops at 2 while
    // the size is 4.
    if (*psz != '\0' || static_cast<size_t>(psz - strText.c_str()) != strText.size())
        return false;
    nValue = static_cast<int>(llValue);
    return true;
}

std::string AfxFormatString2(const std::string& strFormat, const std::string& str1, const std::string& str2)
{
    return kv::res::FillText(strFormat, {str1, str2});
}

void DDX_Text(CDataExchange* pDX, int nIDC, std::string& value)
{
    CWnd* pControl = pDX->PrepareEditCtrl(nIDC);
    if (pControl == nullptr)
        return;
    if (pDX->m_bSaveAndValidate)
        value = pControl->GetWindowText();
    else
        pControl->SetWindowText(value);
}

void DDX_Text(CDataExchange* pDX, int nIDC, int& value)
{
    CWnd* pControl = pDX->PrepareEditCtrl(nIDC);
    if (pControl == nullptr)
        return;
    if (!pDX->m_bSaveAndValidate) {
        pControl->SetWindowText(std::to_string(value));
        return;
    }
    // Parsed into a local, so the member keeps its old value when Fail throws.
    int nParsed = 0;
    if (!AfxParseInt(pControl->GetWindowText(), nParsed)) {
        AfxMessageBox(AfxClassLibraryText(AFX_IDP_PARSE_INT));
        pDX->Fail();
    }
    value = nParsed;
}

void DDX_Check(CDataExchange* pDX, int nIDC, int& value)
{
    CWnd* pControl = pDX->PrepareCtrl(nIDC);
    auto* pButton = pControl != nullptr ? qobject_cast<QAbstractButton*>(pControl->Widget()) : nullptr;
    if (pButton == nullptr)
        return;
    if (pDX->m_bSaveAndValidate)
        value = pButton->isChecked() ? 1 : 0;
    else
        pButton->setChecked(value != 0);
}

void DDX_Radio(CDataExchange* pDX, int nIDC, int& value)
{
    CWnd* pControl = pDX->PrepareCtrl(nIDC);
    auto* pButton = pControl != nullptr ? qobject_cast<QAbstractButton*>(pControl->Widget()) : nullptr;
    QButtonGroup* pGroup = pButton != nullptr ? pButton->group() : nullptr;
    if (pGroup == nullptr)
        return;
    const QList<QAbstractButton*> buttons = pGroup->buttons();
    // Positions count from nIDC, not from the start of the button group: with nIDC at 2 and the
    // checked button at 3, the value is 1.
    const auto nFirst = buttons.indexOf(pButton);
    if (pDX->m_bSaveAndValidate) {
        value = -1;
        for (auto i = nFirst; i < buttons.size(); ++i) {
            if (buttons[i]->isChecked()) {
                value = static_cast<int>(i - nFirst);
                break;
            }
        }
        return;
    }
    // None checked: the group gives up its rule for the moment, or a checked button stays.
    pGroup->setExclusive(false);
    // A value of -1 matches no position and so unchecks them all.
    for (auto i = nFirst; i < buttons.size(); ++i)
        buttons[i]->setChecked(i - nFirst == value);
    pGroup->setExclusive(true);
}

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl)
{
    // An object already bound is left alone, so repeated UpdateData calls do not attach it again.
    if (rControl.Widget() != nullptr)
        return;
    CWnd* pItem = pDX->PrepareCtrl(nIDC);
    if (pItem != nullptr)
        rControl.Attach(pItem->Widget());
}

void DDV_MaxChars(CDataExchange* pDX, const std::string& value, int nChars)
{
    if (pDX->m_bSaveAndValidate) {
        // The limit itself is allowed: with 64, a text of 64 passes and one of 65 fails.
        if (CharacterCount(value) > nChars) {
            AfxMessageBox(AfxFormatString2(AfxClassLibraryText(AFX_IDP_PARSE_STRING_SIZE), std::to_string(nChars), ""));
            pDX->Fail();
        }
        return;
    }
    // The edit of the last exchange accepts no more than nChars characters.
    CWnd* pControl = pDX->m_pDlgWnd->GetDlgItem(pDX->LastControlId());
    if (auto* pEdit = pControl != nullptr ? qobject_cast<QLineEdit*>(pControl->Widget()) : nullptr)
        pEdit->setMaxLength(nChars);
}

void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal)
{
    // Both ends belong to the range, and nothing is checked while loading.
    if (!pDX->m_bSaveAndValidate || (value >= minVal && value <= maxVal))
        return;
    AfxMessageBox(
        AfxFormatString2(AfxClassLibraryText(AFX_IDP_PARSE_INT_RANGE), std::to_string(minVal), std::to_string(maxVal)));
    pDX->Fail();
}
