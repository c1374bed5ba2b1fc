#include "mailbox/ConnectionSettings.h"

#include "mailbox/MailboxClient.h"
#include "settings/Settings.h"
#include "settings/UserFormat.h"

namespace kv::mailbox {

void ApplyConnectionSettings(const CSettings& settings, CMailboxClient& client)
{
    client.SetServer(settings.m_strServer);
    client.SetPort(static_cast<WORD>(settings.m_nPort));
    client.SetTimeout(static_cast<DWORD>(settings.m_nTimeout));
    client.SetUserName(settings.m_strUser.empty()
                           ? kv::settings::FormatUserName(settings.m_strUserFormat, settings.m_nBoxNo)
                           : settings.m_strUser);
    client.SetPassword(settings.m_strPassword);
}

}  // namespace kv::mailbox
