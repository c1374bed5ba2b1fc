/*
 * Turns the failure of a mailbox call into a SANE status and logs its text; an empty error has
 * nothing to log and still gives SANE_STATUS_IO_ERROR.
 */
#include "sane/FailureStatus.h"

#include "log/DebugLog.h"
#include "platform/inet/WinInetDefs.h"

SANE_Status FailureStatus(const CMailboxError& error)
{
    if (!error)
        return SANE_STATUS_IO_ERROR;
    DebugLogError("%s %s", "SANE backend:", kv::mailbox::MailboxErrorText(error).c_str());
    const bool bLoginRefused =
        error.m_condition == EMailboxCondition::Internet && error.m_dwError == ERROR_INTERNET_INCORRECT_PASSWORD;
    return bLoginRefused ? SANE_STATUS_ACCESS_DENIED : SANE_STATUS_IO_ERROR;
}
