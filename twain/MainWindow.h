// How the session makes its main window (the interface the window implements is ui/MainWindow.h).
#pragma once

#include "platform/WinTypes.h"
#include "ui/MainWindow.h"

#include <functional>
#include <memory>

class CDataSource;

// Makes the main window of a session: bVisible for a window the user sees (MSG_ENABLEDS with
// ShowUI, MSG_ENABLEDSUIONLY), otherwise the hidden window of unattended acquisition. Null
// when no window can be made.
using MainWindowFactory = std::function<std::unique_ptr<CMainWindow>(CDataSource& session, BOOL bVisible)>;

// The factory in use; an empty one restores the built-in factory. Answers the one replaced.
MainWindowFactory SetMainWindowFactory(MainWindowFactory factory);
std::unique_ptr<CMainWindow> CreateMainWindow(CDataSource& session, BOOL bVisible);

// The visible mailbox window (CMainDlg), null when this build has none.
std::unique_ptr<CMainWindow> CreateMainDialog(CDataSource& session);
// The hidden window of unattended acquisition: keeps the mailbox listing and never cancels.
std::unique_ptr<CMainWindow> CreateHiddenMainWindow(CDataSource& session);
