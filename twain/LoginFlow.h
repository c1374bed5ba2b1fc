// The session's login: the saved login tried without a window, and the scanner list and login
// dialogs until a mailbox opens, at MSG_ENABLEDS and when the main window asks for another
// scanner.
#pragma once

#include "platform/WinTypes.h"

class CMailboxClient;
class CSettings;

class CLoginFlow {
public:
    // Both must outlive the flow.
    CLoginFlow(CSettings& settings, CMailboxClient& client) : m_settings(settings), m_client(client) { }
    CLoginFlow(const CLoginFlow&) = delete;
    CLoginFlow& operator=(const CLoginFlow&) = delete;

    // The trial connection with the saved login; FALSE when none is saved, no server is known
    // or the trial fails.
    BOOL ConnectWithSavedLogin();
    // The scanner list (first, when asked) and login dialogs until a mailbox opens: IDOK, or
    // IDCANCEL when the user gives up or the dialogs cannot be shown.
    int RunLoginDialogs(BOOL bScannerListFirst);
    // "Change Scanner": the dialogs from the scanner list, then a trial of the new login; the
    // dialogs again without the list while the trial fails. FALSE when the user gives up.
    BOOL ChangeLogin();
    // Whether the login dialogs must start with the scanner list: no server is known.
    bool NeedsScannerChoice() const;
    // Whether a user is there to be asked to trust a scanner's certificate (not when the
    // application asked for no user interface).
    void SetMayAskTrust(bool bMayAsk) { m_bMayAskTrust = bMayAsk; }

private:
    // After a failed trial: tried once more when the user now trusts the scanner's
    // certificate; otherwise the failure is shown, unless the user declined to trust it.
    BOOL RetryIfTrustedElseReport();

    CSettings& m_settings;
    CMailboxClient& m_client;
    bool m_bMayAskTrust = true;
};
