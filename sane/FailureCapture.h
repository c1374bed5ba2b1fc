// What the mailbox client and the page import report while the backend calls them: their
// message boxes are taken on this thread (nothing reaches a window or standard error), written
// to the debug log, and turned into a SANE status for the caller.
#pragma once

#include "mailbox/MailboxError.h"
#include "platform/MessageBox.h"

#include <sane/sane.h>

#include <string>
#include <vector>

class CFailureCapture {
public:
    CFailureCapture();
    CFailureCapture(const CFailureCapture&) = delete;
    CFailureCapture& operator=(const CFailureCapture&) = delete;

    bool Any() const { return !m_astrTexts.empty(); }
    // The server refused the mailbox's login.
    bool LoginRefused() const;
    // The status of a failed operation: access denied for a refused login, else an I/O error.
    SANE_Status FailureStatus() const;
    // The same for the error a failed call handed back (written to the debug log).
    SANE_Status FailureStatus(const CMailboxError& error) const;
    void Clear() { m_astrTexts.clear(); }

private:
    std::vector<std::string> m_astrTexts;
    CMessageBoxDiversion m_diversion;
};
