// The failure that the mailbox client or the page import hands to its caller, which decides how
// to present it (a message box, a log line, a status of its own). Nothing below the session and
// the dialogs shows it.
//
// An error names its condition; m_nMessageId is the string-table text the user is shown, filled
// with m_args and followed by m_strDetail (a reason in the TLS library's words) when there is
// one, unless the server (or the file layer) supplied m_strServerText, which is then shown as it
// is. m_dwError is the Internet error number of an FTP failure (0 otherwise).
// MailboxErrorText gives the text to show, in the user's language.
#pragma once

#include "platform/WinTypes.h"

#include <string>
#include <vector>

enum class EMailboxCondition {
    None,
    ConnectFailed,     // no connection within the time-out (or no thread to make it): the server's name
    Internet,          // an FTP failure with its Internet error number
    FileNotFound,      // the document is not in the mailbox, or is empty
    OpenFailed,        // the server would not start the download
    DocumentUnusable,  // the download came out wrong, or the staged copy is not a readable TIFF
    LocalFile,         // the staged copy could not be made or written: the file layer's own report
};

struct CMailboxError {
    EMailboxCondition m_condition = EMailboxCondition::None;
    UINT m_nMessageId = 0;
    std::vector<std::string> m_args;
    DWORD m_dwError = 0;
    std::string m_strServerText;
    std::string m_strDetail;

    explicit operator bool() const { return m_condition != EMailboxCondition::None; }
};

namespace kv::mailbox {

// The string-table text of an Internet error number; 0 for numbers without one.
UINT InternetErrorTextId(DWORD dwError);
// The error of an Internet failure: "Connection to Server was cut." for a reset connection,
// else the server's text when it gave one, else the text of the number, else "FTP Error : %d.".
// A text of the connection layer's own that is the number's text with a reason after it (a TLS
// failure) becomes the number's table text, in the user's language, with that reason as detail.
CMailboxError InternetError(DWORD dwError, const std::string& strServerText);
// The error of a download that would not start: the server's text, else the text of the
// number, else "Error: FindIn().".
CMailboxError OpenFailedError(DWORD dwError, const std::string& strServerText);
// An error shown by its string-table text alone, or with its one argument.
CMailboxError TableError(EMailboxCondition condition, UINT nMessageId, std::vector<std::string> args = {});

// The text the user is shown, in the current language; empty for no error.
std::string MailboxErrorText(const CMailboxError& error);

}  // namespace kv::mailbox
