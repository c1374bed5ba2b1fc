// Trust on first use of a scanner's certificate. A scanner's certificate is usually
// self-signed, so at the first TLS login the user is shown its fingerprint and asked whether
// to trust the scanner; the answer Yes stores the fingerprint as the scanner's pin, which
// every later login compares. A pin is never replaced here: a changed certificate refuses the
// login (the error names both fingerprints).
#pragma once

#include "mailbox/MailboxError.h"
#include "platform/WinTypes.h"

class CMailboxClient;
class CSettings;

// The outcome of the offer: not asked (any other failure, a pinned or unregistered scanner, or
// nobody to ask), trusted (the caller tries the login again) or declined (the user said No,
// and needs no message about the refusal).
enum class ETrustAnswer { NotAsked, Trusted, Declined };

namespace kv::ui {

// After a failed login: when the scanner's certificate was refused as not trusted, the
// scanner is registered and has no pin yet, asks "The scanner's certificate is ... Trust this
// scanner?" (Yes and No, No the default). On Yes the fingerprint becomes the record's pin and
// the client is given it. Nothing is asked when bMayAsk is false (unattended use).
ETrustAnswer OfferToTrustScanner(const CMailboxError& error, CSettings& settings, CMailboxClient& client, HWND hWnd,
                                 bool bMayAsk);

}  // namespace kv::ui
