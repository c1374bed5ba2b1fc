// Test automation of the source's windows. The helper is used from the test's thread; every
// look at a window runs on the UI thread. Actions that may open a modal loop (a click, a
// key, a menu choice, an answer) are queued on the UI thread and the helper returns once the
// UI thread is idle again or waits inside that loop.
#pragma once

#include "ui/toolkit/Dialog.h"
#include "ui/toolkit/UiThread.h"

#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class QWidget;

namespace kv::uitest {

struct MessageBoxInfo {
    std::string strText;
    std::string strCaption;
    UINT uType = 0;
    // The buttons' texts, and the one that Enter presses.
    std::vector<std::string> astrButtons;
    std::string strDefaultButton;
};

struct MenuEntryInfo {
    std::string strText;
    UINT nId = 0;
    bool bEnabled = true;
    bool bSeparator = false;
};

// Selects the off-screen platform unless the environment names one; call before any window.
void UseOffscreenPlatform();

class CUiAutomation {
public:
    explicit CUiAutomation(std::chrono::milliseconds timeout = std::chrono::seconds(20)) : m_timeout(timeout) { }

    // Runs fn on the UI thread without waiting (a DoModal, for example); Finish waits for it.
    template <class F>
    auto Start(F fn) -> std::future<std::invoke_result_t<F>>
    {
        using R = std::invoke_result_t<F>;
        auto pPromise = std::make_shared<std::promise<R>>();
        std::future<R> result = pPromise->get_future();
        kv::ui::PostToUiThread([pPromise, fn]() mutable {
            try {
                if constexpr (std::is_void_v<R>) {
                    fn();
                    pPromise->set_value();
                } else {
                    pPromise->set_value(fn());
                }
            } catch (...) {
                pPromise->set_exception(std::current_exception());
            }
        });
        return result;
    }
    template <class R>
    R Finish(std::future<R>& result)
    {
        if (result.wait_for(m_timeout) != std::future_status::ready)
            throw std::runtime_error("the UI call did not end");
        return result.get();
    }

    // Waits until the UI thread has handled everything queued before.
    void Sync();

    // The newest visible dialog built from the template, waiting for it to appear.
    CDialog* WaitForDialog(UINT nTemplate);
    bool IsDialogOpen(UINT nTemplate);
    void WaitForDialogClosed(UINT nTemplate);

    std::string Text(CDialog* pDlg, int nId);
    // Types the text into an edit as the user would (the edit's limit applies).
    void Type(CDialog* pDlg, int nId, const std::string& strText);
    bool IsEnabled(CDialog* pDlg, int nId);
    bool IsVisible(CDialog* pDlg, int nId);
    bool IsChecked(CDialog* pDlg, int nId);
    int FocusId(CDialog* pDlg);
    int MaxLength(CDialog* pDlg, int nId);
    // Sets a check box as a user would: a click when its state differs (queued).
    void SetChecked(CDialog* pDlg, int nId, bool bChecked);
    // Clicks a button (queued).
    void Click(CDialog* pDlg, int nId);
    // Presses a key in the control with the focus (queued).
    void PressKey(CDialog* pDlg, int nQtKey);
    // Types ASCII characters key by key into the control with the focus, at its cursor (queued).
    void TypeKeys(CDialog* pDlg, const std::string& strKeys);
    void Focus(CDialog* pDlg, int nId);
    // Gives the control the focus as the Tab key would.
    void TabTo(CDialog* pDlg, int nId);

    // Report-view lists.
    int ItemCount(CDialog* pDlg, int nId);
    std::string ItemText(CDialog* pDlg, int nId, int nItem, int nColumn);
    std::vector<std::string> ColumnHeadings(CDialog* pDlg, int nId);
    void SelectItems(CDialog* pDlg, int nId, const std::vector<int>& aItems);
    std::vector<int> SelectedItems(CDialog* pDlg, int nId);
    // The item with the focus frame, -1 when none.
    int CurrentItem(CDialog* pDlg, int nId);
    void DoubleClickItem(CDialog* pDlg, int nId, int nItem);
    // Right button on an item (-1: on the empty part below the items); queued.
    void RightClickItem(CDialog* pDlg, int nId, int nItem);
    void ClickColumn(CDialog* pDlg, int nId, int nColumn);

    // Menus: the popup being tracked, choosing or dismissing it; commands sent directly.
    std::vector<MenuEntryInfo> WaitForPopupMenu();
    void ChoosePopupCommand(UINT nId);
    void DismissPopupMenu();
    void RightClickBackground(CDialog* pDlg);
    void SysCommand(CDialog* pDlg, UINT nId);
    void MenuCommand(CDialog* pDlg, UINT nId);

    // Message boxes shown with Qt.
    MessageBoxInfo WaitForMessageBox();
    bool IsMessageBoxOpen();
    // Clicks the button; with bSync, returns once what the answer started has ended (a mailbox
    // wait it goes back to included, within the helper's time-out).
    void AnswerMessageBox(int nButton, bool bSync = true);

    // The folder browser: its current folder, and choosing a folder (empty: cancel).
    std::string WaitForFolderBrowser();
    void AnswerFolderBrowser(const std::string& strFolder);
    // The browser's caption, then the texts of its visible buttons and labels.
    std::vector<std::string> FolderBrowserTexts();

    // Controls whose text does not fit them at the dialog's font ("id: text"), for checking
    // every dialog in every language.
    std::vector<std::string> TextsCutOff(CDialog* pDlg);

    // The widget of a control (UI thread only).
    static QWidget* Control(CDialog* pDlg, int nId);

private:
    template <class Pred>
    void WaitUntil(Pred pred, const char* pszWhat);

    std::chrono::milliseconds m_timeout;
};

}  // namespace kv::uitest
