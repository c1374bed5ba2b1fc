/*
 * Runs dialogs built from resource templates on Qt widgets, with the life cycle and message
 * routing of the Windows class library. CreateFromTemplate builds and attaches the widget, then
 * calls OnInitDialog; DoModal adds the event loop and destroys the window afterwards, while Create
 * leaves a modeless one open. Control, menu and system commands all pass through WindowProc, which
 * tries the message map before the built-in OK and Cancel. EndDialog only records the result and
 * closes or hides; DestroyWindow or the destructor releases the widget. A list of live dialogs and
 * the help handler are shared by all dialogs.
 */
#include "ui/toolkit/Dialog.h"

#include "log/DebugLog.h"
#include "ui/toolkit/ControlText.h"
#include "ui/toolkit/DataExchange.h"
#include "ui/toolkit/DialogWidgets.h"
#include "ui/toolkit/QtTranslations.h"
#include "ui/toolkit/UiThread.h"
#include "ui/toolkit/UserGuide.h"

#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <mutex>

namespace {

// Dialogs whose windows exist. The registry has no destructor: a dialog held by a static
// object may go after every other static of this library.
struct LiveRegistry {
    // A plain array needs no destructor, unlike a vector, so Forget can still use it during static
    // destruction.
    static constexpr size_t kCapacity = 256;
    CDialog* aDialogs[kCapacity];
    size_t nCount;
};

LiveRegistry& Live()
{
    static LiveRegistry registry{};
    return registry;
}

void Remember(CDialog* pDialog)
{
    LiveRegistry& live = Live();
    // A dialog beyond the capacity still works, but LastVisibleDialog and LiveDialogs do not know
    // it.
    if (live.nCount < LiveRegistry::kCapacity)
        live.aDialogs[live.nCount++] = pDialog;
}

void Forget(CDialog* pDialog)
{
    LiveRegistry& live = Live();
    // Keeps the others in creation order, on which LastVisibleDialog relies. A dialog not in the
    // list changes nothing, so forgetting it twice, in DestroyWindow and the destructor, does no
    // harm.
    CDialog** pEnd = std::remove(live.aDialogs, live.aDialogs + live.nCount, pDialog);
    live.nCount = static_cast<size_t>(pEnd - live.aDialogs);
}

UINT DefaultButtonOf(const CDialogTemplate& tmpl)
{
    for (int i = 0; i < tmpl.nItems; ++i) {
        const CDialogItemTemplate& item = tmpl.pItems[i];
        // The button type is a number in the low style bits, not a flag, so it is compared after
        // masking.
        if (item.eClass == ControlClass::Button && (item.dwStyle & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
            return static_cast<UINT>(item.nId);
    }
    // Without a default button Enter acts as OK.
    return IDOK;
}

QWidget* ChildById(QWidget* pParent, int nId)
{
    if (pParent == nullptr)
        return nullptr;
    for (QWidget* pChild : pParent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (kv::ui::ControlId(pChild) == nId)
            return pChild;
    }
    return nullptr;
}

void FocusControl(QWidget* pControl)
{
    pControl->setFocus(Qt::TabFocusReason);
    // With the text selected, typing replaces it, as after tabbing into the edit.
    if (auto* pEdit = qobject_cast<QLineEdit*>(pControl))
        pEdit->selectAll();
}

// The mutex lets one thread replace the handler while another asks for help.
struct HelpSlot {
    std::mutex m_mutex;
    HelpHandler m_handler;
};

HelpSlot& Help()
{
    static HelpSlot slot;
    return slot;
}

}  // namespace

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd) : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd) { }

CDialog::CDialog(const CDialogTemplate* pTemplate, CWnd* pParentWnd)
    : m_pTemplate(pTemplate), m_nIDTemplate(pTemplate != nullptr ? pTemplate->nId : 0), m_pParentWnd(pParentWnd)
{ }

CDialog::~CDialog()
{
    // OnDestroy is not called here: the derived part is already gone, so an override could no
    // longer be reached.
    Forget(this);
    m_temporaries.clear();
    if (QWidget* pWidget = Detach()) {
        pWidget->hide();
        // Deleted from the event loop rather than at once, because the dialog may be going away
        // inside one of the widget's own events.
        pWidget->deleteLater();
    }
}

UINT CDialog::GetTemplateId() const
{
    return m_pTemplate != nullptr ? m_pTemplate->nId : m_nIDTemplate;
}

bool CDialog::CreateFromTemplate(CWnd* pParentWnd, bool bModal)
{
    // One window per object: a second creation fails until DestroyWindow has run.
    if (m_pWidget != nullptr)
        return false;
    if (m_pTemplate == nullptr)
        m_pTemplate = FindDialogTemplate(m_nIDTemplate);
    if (m_pTemplate == nullptr || !kv::ui::HasWidgets())
        return false;
    // The map belongs to the object and outlives its window; declaring it again for a second
    // window would repeat the entries.
    if (!m_bMapDeclared) {
        DeclareMessageMap(m_map);
        m_bMapDeclared = true;
    }
    // The owner is the parent's top-level window. A modal dialog without a usable parent takes the
    // main window; a modeless one stays without an owner.
    QWidget* pOwner = nullptr;
    if (pParentWnd != nullptr && pParentWnd->Widget() != nullptr)
        pOwner = pParentWnd->Widget()->window();
    else if (bModal && AfxGetMainWnd() != nullptr)
        pOwner = AfxGetMainWnd()->Widget();
    // Qt's own texts in the dialog (an edit's context menu) speak the dialog's language.
    kv::ui::MatchQtTranslations();
    kv::ui::CDialogWidget* pWidget = kv::ui::BuildDialogWidget(*m_pTemplate, pOwner);
    m_bModal = bModal;
    // Reset before OnInitDialog, which may already call EndDialog; a later reset would lose that
    // result.
    m_bEnded = false;
    m_nResult = -1;
    m_nDefId = DefaultButtonOf(*m_pTemplate);
    m_pSystemMenu.reset();
    if (bModal)
        pWidget->setWindowModality(pOwner != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    // Attached before OnInitDialog, whose UpdateData looks up the controls.
    Attach(pWidget);
    Remember(this);
    // FALSE means that OnInitDialog has placed the focus itself. The widget is tested again
    // because the override may have destroyed the window.
    if (OnInitDialog() != FALSE && m_pWidget != nullptr)
        FocusFirstTabStop();
    if (!bModal && m_pWidget != nullptr && (m_pTemplate->dwStyle & WS_VISIBLE) != 0)
        m_pWidget->show();
    return m_pWidget != nullptr;
}

INT_PTR CDialog::DoModal()
{
    // Nobody could answer: the dialog answers at once as if the user cancelled it, and its
    // caption goes to the log in place of the window.
    if (!kv::ui::CanAskUser()) {
        if (m_pTemplate == nullptr)
            m_pTemplate = FindDialogTemplate(m_nIDTemplate);
        const std::string strCaption =
            m_pTemplate != nullptr && m_pTemplate->pszCaption != nullptr ? m_pTemplate->pszCaption : "";
        DebugLogError("%s %u \"%s\" answered Cancel: no user can answer it.", "CDialog::DoModal()", GetTemplateId(),
                      strCaption.c_str());
        return IDCANCEL;
    }
    if (!CreateFromTemplate(m_pParentWnd, true))
        return -1;
    auto* pWidget = static_cast<QDialog*>(m_pWidget.data());
    // A dialog ended during OnInitDialog is never shown, and its result is returned directly.
    if (!m_bEnded && pWidget != nullptr)
        pWidget->exec();
    // A loop that finished without EndDialog counts as Cancel.
    const int nResult = m_bEnded ? m_nResult : IDCANCEL;
    DestroyWindow();
    return nResult;
}

BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd)
{
    // A template with the same id, given by pointer or found earlier, is kept; otherwise
    // CreateFromTemplate looks the new id up.
    if (m_pTemplate == nullptr || m_pTemplate->nId != nIDTemplate) {
        m_pTemplate = nullptr;
        m_nIDTemplate = nIDTemplate;
    }
    m_pParentWnd = pParentWnd;
    return CreateFromTemplate(pParentWnd, false) ? TRUE : FALSE;
}

BOOL CDialog::DestroyWindow()
{
    if (m_pWidget == nullptr) {
        Forget(this);
        return FALSE;
    }
    // Runs while the controls still exist, so an override can read them.
    OnDestroy();
    Forget(this);
    // The wrappers go before the widget whose children they stand for, so pointers got from
    // GetDlgItem must not be kept past this call.
    m_temporaries.clear();
    QWidget* pWidget = Detach();
    // An OnDestroy override may itself have destroyed the window, leaving nothing to detach.
    if (pWidget != nullptr) {
        pWidget->hide();
        pWidget->deleteLater();
    }
    return TRUE;
}

void CDialog::EndDialog(int nResult)
{
    // Recorded before done(), which makes exec() return in DoModal, and recorded even when there
    // is no window.
    m_nResult = nResult;
    m_bEnded = true;
    auto* pWidget = static_cast<QDialog*>(m_pWidget.data());
    if (pWidget == nullptr)
        return;
    // A modeless dialog is only hidden; its widget lives on until DestroyWindow or the destructor.
    if (m_bModal)
        pWidget->done(nResult);
    else
        pWidget->hide();
}

BOOL CDialog::UpdateData(BOOL bSaveAndValidate)
{
    CDataExchange dx(this, bSaveAndValidate);
    // Fail has already shown the focus and its caller the message, so the exception just becomes
    // FALSE; other exceptions pass through.
    try {
        DoDataExchange(&dx);
    } catch (const CUserException&) {
        return FALSE;
    }
    return TRUE;
}

CMenu* CDialog::GetSystemMenu(BOOL bRevert)
{
    if (bRevert != FALSE) {
        m_pSystemMenu.reset();
        return nullptr;
    }
    if (m_pSystemMenu == nullptr)
        m_pSystemMenu = std::make_unique<CMenu>();
    return m_pSystemMenu.get();
}

void CDialog::FocusFirstTabStop()
{
    for (QWidget* pChild : m_pWidget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Strong focus marks a tab stop. isHidden() is asked because the dialog itself is not
        // shown yet at this point, and isVisible() would be false for all its children.
        if (pChild->focusPolicy() == Qt::StrongFocus && pChild->isEnabled() && !pChild->isHidden()) {
            FocusControl(pChild);
            return;
        }
    }
}

void CDialog::GotoDlgCtrl(CWnd* pWndCtrl)
{
    if (pWndCtrl != nullptr && pWndCtrl->Widget() != nullptr)
        FocusControl(pWndCtrl->Widget());
}

void CDialog::NextDlgCtrl()
{
    if (m_pWidget == nullptr)
        return;
    const QList<QWidget*> children = m_pWidget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    // -1 when the focus is on no direct child; the search then begins at the first one.
    const qsizetype nCurrent = children.indexOf(m_pWidget->focusWidget());
    for (qsizetype i = 1; i <= children.size(); ++i) {
        // Wraps around at the end: with 5 children and the focus on 4, the first step gives (4 + 1
        // + 5) % 5 = 0. The last step comes back to the current control.
        QWidget* pChild = children[(nCurrent + i + children.size()) % children.size()];
        if (pChild->focusPolicy() == Qt::StrongFocus && pChild->isEnabled() && !pChild->isHidden()) {
            FocusControl(pChild);
            return;
        }
    }
}

LRESULT CDialog::WindowProc(UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    // A handler may start long work that pumps the queue (an import) or a modal loop.
    const kv::ui::CSourceWork work;
    LRESULT lResult = 0;
    switch (nMsg) {
    case WM_COMMAND: OnCommand(wParam, lParam); return 0;
    case WM_NOTIFY: OnNotify(wParam, lParam, &lResult); return lResult;
    case WM_SYSCOMMAND: OnSysCommand(static_cast<UINT>(wParam), lParam); return 0;
    case WM_CLOSE: {
        // As the dialog manager does: Cancel, unless the Cancel button is disabled.
        QWidget* pCancel = ChildById(m_pWidget.data(), IDCANCEL);
        // A dialog without a Cancel button can be closed too; the command then reaches OnCancel
        // unless the map handles it.
        if (pCancel == nullptr || pCancel->isEnabled())
            SendControlCommand(IDCANCEL, BN_CLICKED);
        return 0;
    }
    default: break;
    }
    if (m_map.DispatchMessage(*this, nMsg, wParam, lParam, &lResult))
        return lResult;
    return CWnd::WindowProc(nMsg, wParam, lParam);
}

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT nId = LOWORD(wParam);
    const UINT nCode = HIWORD(wParam);
    // BN_CLICKED is 0 as well, so it is lParam, the control, that tells a button's click from a
    // menu command. A click sent for a control that does not exist therefore also goes through the
    // enabling test.
    if (lParam == 0 && nCode == 0) {
        // A command from a menu runs only when its enabling test allows it.
        CCmdUI state(nId);
        m_map.DispatchUpdate(*this, &state);
        if (!state.m_bEnabled)
            return TRUE;
    }
    // The map goes first, so an entry for IDOK or IDCANCEL replaces the OnOK or OnCancel call
    // below.
    if (m_map.DispatchCommand(*this, nId, nCode))
        return TRUE;
    if (nCode == BN_CLICKED && nId == IDOK) {
        OnOK();
        return TRUE;
    }
    if (nCode == BN_CLICKED && nId == IDCANCEL) {
        OnCancel();
        return TRUE;
    }
    return FALSE;
}

BOOL CDialog::OnNotify(WPARAM, LPARAM lParam, LRESULT* pResult)
{
    auto* pHdr = reinterpret_cast<NMHDR*>(lParam);
    if (pHdr == nullptr)
        return FALSE;
    return m_map.DispatchNotify(*this, pHdr, pResult) ? TRUE : FALSE;
}

void CDialog::SendControlCommand(int nId, UINT nCode)
{
    QWidget* pControl = ChildById(m_pWidget.data(), nId);
    WindowProc(WM_COMMAND, MAKEWPARAM(static_cast<UINT>(nId), nCode), reinterpret_cast<LPARAM>(pControl));
}

void CDialog::SendMenuCommand(UINT nId)
{
    WindowProc(WM_COMMAND, MAKEWPARAM(nId, 0), 0);
}

void CDialog::SendNotify(int nId, UINT nCode, NMHDR* pHdr)
{
    // The local header can be passed by address because WindowProc returns before it goes out of
    // scope.
    NMHDR hdr{ChildById(m_pWidget.data(), nId), static_cast<UINT_PTR>(nId), nCode};
    if (pHdr == nullptr)
        pHdr = &hdr;
    WindowProc(WM_NOTIFY, static_cast<WPARAM>(nId), reinterpret_cast<LPARAM>(pHdr));
}

void CDialog::SendSysCommand(UINT nId)
{
    WindowProc(WM_SYSCOMMAND, nId, 0);
}

void CDialog::HandleEnterKey()
{
    if (m_pWidget == nullptr)
        return;
    // A push button with the focus is the default button while it has it.
    if (auto* pFocusButton = qobject_cast<QPushButton*>(m_pWidget->focusWidget())) {
        // A disabled button that still has the focus swallows Enter; the default button is not
        // pressed in its place.
        if (pFocusButton->isEnabled())
            SendControlCommand(kv::ui::ControlId(pFocusButton), BN_CLICKED);
        return;
    }
    QWidget* pDefault = ChildById(m_pWidget.data(), static_cast<int>(m_nDefId));
    // Only a disabled default button stops Enter. If the button is missing, the command is sent
    // all the same and can end in OnOK.
    if (pDefault != nullptr && !pDefault->isEnabled())
        return;
    SendControlCommand(static_cast<int>(m_nDefId), BN_CLICKED);
}

void CDialog::EnableResizing(std::initializer_list<std::pair<int, UINT>> anchors)
{
    if (m_pWidget == nullptr)
        return;
    // LayOutControls works from this size and these positions, not from the last layout, so
    // repeated resizing adds up no error. Call this while the dialog has its template size.
    m_cxBase = m_pWidget->width();
    m_cyBase = m_pWidget->height();
    m_anchored.clear();
    for (const auto& [nId, nAnchors] : anchors) {
        if (QWidget* pControl = ChildById(m_pWidget.data(), nId)) {
            const QRect rc = pControl->geometry();
            m_anchored.push_back({pControl, rc.x(), rc.y(), rc.width(), rc.height(), nAnchors});
        }
    }
    m_pWidget->setMinimumSize(m_cxBase, m_cyBase);
    m_pWidget->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // Changing the flags hides a window that is already shown, so this belongs before the first
    // show, for example in OnInitDialog.
    m_pWidget->setWindowFlags((m_pWidget->windowFlags() & ~Qt::MSWindowsFixedSizeDialogHint) |
                              Qt::WindowMaximizeButtonHint);
}

void CDialog::LayOutControls(int cx, int cy)
{
    if (m_anchored.empty())
        return;
    // Below the base size the controls keep their base places instead of overlapping.
    const int dx = std::max(0, cx - m_cxBase);
    const int dy = std::max(0, cy - m_cyBase);
    for (const CAnchoredControl& control : m_anchored) {
        if (control.pControl == nullptr)
            continue;
        const UINT n = control.nAnchors;
        // With a base of 400 x 300 and a new size of 500 x 340, dx is 100 and dy 40: a control at
        // x 10, 200 wide, moves to x 110 with kFollowRight or becomes 300 wide with kGrowWidth.
        control.pControl->setGeometry(
            control.x + ((n & kFollowRight) != 0 ? dx : 0), control.y + ((n & kFollowBottom) != 0 ? dy : 0),
            control.cx + ((n & kGrowWidth) != 0 ? dx : 0), control.cy + ((n & kGrowHeight) != 0 ? dy : 0));
    }
}

CWnd* CDialog::TemporaryWrapper(QWidget* pWidget) const
{
    auto it = m_temporaries.find(pWidget);
    // A wrapper that no longer holds this widget is replaced, since a new widget can get the
    // address of a deleted one.
    if (it != m_temporaries.end() && it->second->Widget() == pWidget)
        return it->second.get();
    auto pWrapper = std::make_unique<CWnd>();
    pWrapper->AttachTemporary(pWidget);
    CWnd* pResult = pWrapper.get();
    m_temporaries[pWidget] = std::move(pWrapper);
    // The dialog keeps ownership; the caller must not delete the wrapper.
    return pResult;
}

CDialog* CDialog::LastVisibleDialog()
{
    const LiveRegistry& live = Live();
    // Runs from the newest to the oldest. The index is kept one too high because an unsigned count
    // cannot go below 0 to end the loop.
    for (size_t i = live.nCount; i > 0; --i) {
        if (live.aDialogs[i - 1]->IsWindowVisible())
            return live.aDialogs[i - 1];
    }
    return nullptr;
}

std::vector<CDialog*> CDialog::LiveDialogs()
{
    const LiveRegistry& live = Live();
    // A copy, so that dialogs opened or closed while the caller walks the list do not shift its
    // entries.
    return std::vector<CDialog*>(live.aDialogs, live.aDialogs + live.nCount);
}

BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

void CDialog::OnDestroy() { }

void CDialog::OnSysCommand(UINT nID, LPARAM)
{
    // The low four bits of a system command are not part of its number. Going through WM_CLOSE
    // lets a disabled Cancel button block this way out too.
    if ((nID & 0xFFF0) == SC_CLOSE)
        WindowProc(WM_CLOSE, 0, 0);
}

void CDialog::DoDataExchange(CDataExchange*) { }

void CDialog::DeclareMessageMap(CMessageMap&) { }

HelpHandler AfxSetHelpHandler(HelpHandler handler)
{
    HelpSlot& slot = Help();
    std::lock_guard lock(slot.m_mutex);
    HelpHandler previous = std::move(slot.m_handler);
    slot.m_handler = std::move(handler);
    return previous;
}

void AfxWinHelp(DWORD dwData, UINT nCmd)
{
    HelpHandler handler;
    {
        HelpSlot& slot = Help();
        std::lock_guard lock(slot.m_mutex);
        // Copied under the lock and called after it is released, so the handler may itself call
        // AfxSetHelpHandler without blocking on the same mutex.
        handler = slot.m_handler;
    }
    if (handler) {
        handler(dwData, nCmd);
        return;
    }
    // Without a help handler of the host's, the product's own user guide.
    DebugLogVerbose("  \tAfxWinHelp() topic 0x%X: the user guide.", static_cast<unsigned int>(dwData));
    kv::ui::ShowUserGuide(dwData);
}
