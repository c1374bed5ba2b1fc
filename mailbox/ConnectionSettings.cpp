#include "mailbox/ConnectionSettings.h"

#include "mailbox/MailboxClient.h"
#include "settings/Settings.h"
#include "settings/UserFormat.h"

namespace kv::mailbox {

namespace {

// The registered scanner's Security and pin. A server without a record connects as it always
// did, in plain FTP. With a pin only the pinned certificate is accepted; without one, only a
// certificate that verifies against the system's trust store and the host name.
kv::inet::CFtpSecurityOptions FtpSecurityOf(const CScannerRecord* pRecord)
{
    kv::inet::CFtpSecurityOptions security;
    if (pRecord == nullptr)
        return security;
    switch (pRecord->m_eSecurity) {
    case EScannerSecurity::Off: security.m_eMode = kv::inet::EFtpSecurity::Off; break;
    case EScannerSecurity::WhenOffered: security.m_eMode = kv::inet::EFtpSecurity::WhenOffered; break;
    case EScannerSecurity::Required: security.m_eMode = kv::inet::EFtpSecurity::Required; break;
    }
    security.m_strPin = pRecord->m_strPin;
    return security;
}

}  // namespace

void ApplyConnectionSettings(const CSettings& settings, CMailboxClient& client)
{
    client.SetServer(settings.m_strServer);
    client.SetPort(static_cast<WORD>(settings.m_nPort));
    client.SetTimeout(static_cast<DWORD>(settings.m_nTimeout));
    client.SetUserName(settings.m_strUser.empty()
                           ? kv::settings::FormatUserName(settings.m_strUserFormat, settings.m_nBoxNo)
                           : settings.m_strUser);
    client.SetPassword(settings.m_strPassword);
    client.SetFtpSecurity(FtpSecurityOf(settings.FindScannerRecord(settings.m_strServer)));
}

}  // namespace kv::mailbox
