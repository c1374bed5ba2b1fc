// The errors of a refused certificate, in the user's language and naming the fingerprints:
// not trusted (the fingerprint seen, which the user may then trust) and changed (the pinned
// one and the one seen).
#pragma once

#include "mailbox/MailboxError.h"
#include "platform/inet/InternetException.h"
#include "resources/ResourceIds.h"

namespace kv::mailbox {

// No error for other failures, or when the failure carries no fingerprint.
inline CMailboxError CertificateError(const CInternetException& e)
{
    CMailboxError error;
    if (e.m_strFingerprint.empty())
        return error;
    if (e.m_dwError == ERROR_INTERNET_INVALID_CA)
        error = TableError(EMailboxCondition::Internet, IDS_CERT_NOT_TRUSTED, {e.m_strFingerprint});
    else if (e.m_dwError == ERROR_INTERNET_SEC_INVALID_CERT && !e.m_strPinned.empty())
        error = TableError(EMailboxCondition::Internet, IDS_CERT_CHANGED, {e.m_strPinned, e.m_strFingerprint});
    else
        return error;
    error.m_dwError = e.m_dwError;
    return error;
}

}  // namespace kv::mailbox
