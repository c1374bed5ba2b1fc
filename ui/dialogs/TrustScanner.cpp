/*
 * Turns the refusal of an unknown certificate into a question to the user, and a Yes into a stored
 * pin. Early returns sort out other errors, scanners that are not registered or already pinned,
 * and unattended use, so that settings and client change only after a Yes. The caller learns from
 * the result whether to try the login again.
 */
#include "ui/dialogs/TrustScanner.h"

#include "log/DebugLog.h"
#include "mailbox/ConnectionSettings.h"
#include "mailbox/MailboxClient.h"
#include "platform/MessageBox.h"
#include "platform/inet/WinInetDefs.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "settings/Settings.h"

namespace kv::ui {

ETrustAnswer OfferToTrustScanner(const CMailboxError& error, CSettings& settings, CMailboxClient& client, HWND hWnd,
                                 bool bMayAsk)
{
    // The refusal of an unpinned certificate carries the fingerprint it saw.
    if (error.m_dwError != ERROR_INTERNET_INVALID_CA || error.m_nMessageId != IDS_CERT_NOT_TRUSTED ||
        error.m_args.empty() || error.m_args[0].empty())
        return ETrustAnswer::NotAsked;
    const int nIndex = settings.FindScannerByServer(settings.m_strServer);
    // The index is tested first, as it subscripts the list; an existing pin ends the offer, so it
    // cannot be overwritten from here.
    if (nIndex < 0 || !settings.Scanners()[static_cast<std::size_t>(nIndex)].m_strPin.empty())
        return ETrustAnswer::NotAsked;
    const std::string& strFingerprint = error.m_args[0];
    if (!bMayAsk) {
        DebugLogError("%s the certificate of %s (SHA-256 %s) is not trusted; nobody is asked.", "OfferToTrustScanner()",
                      settings.m_strServer.c_str(), strFingerprint.c_str());
        return ETrustAnswer::NotAsked;
    }
    const std::string strText = kv::res::FillText(kv::res::LoadResString(IDS_TRUST_SCANNER), {strFingerprint});
    const std::string strCaption = kv::res::LoadResString(IDS_APP_NAME);
    // Whatever closes the box other than Yes counts as Declined.
    if (::MessageBox(hWnd, strText.c_str(), strCaption.empty() ? nullptr : strCaption.c_str(),
                     MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return ETrustAnswer::Declined;
    settings.SetScannerPin(nIndex, strFingerprint);
    // Must follow SetScannerPin: the client is filled from the settings, and the repeated login
    // needs the new pin.
    kv::mailbox::ApplyConnectionSettings(settings, client);
    DebugLogVerbose("%s %s is trusted with SHA-256 %s.", "OfferToTrustScanner()", settings.m_strServer.c_str(),
                    strFingerprint.c_str());
    return ETrustAnswer::Trusted;
}

}  // namespace kv::ui
