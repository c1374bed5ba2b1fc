// The SANE status of a failure that the mailbox client or the page import handed back.
#pragma once

#include "mailbox/MailboxError.h"

#include <sane/sane.h>

// Access denied for a refused login, an I/O error for every other failure (no connection, a
// time-out, a download or a document that went wrong). The failure's text goes to the debug
// log; it never holds the password.
SANE_Status FailureStatus(const CMailboxError& error);
