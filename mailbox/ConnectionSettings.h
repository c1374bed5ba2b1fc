// The one place where the user's settings become the mailbox client's connection: the session,
// the tools and any other front end that connects with saved settings go through it, so that
// a connection setting added to the settings reaches every client the same way.
#pragma once

class CMailboxClient;
class CSettings;

namespace kv::mailbox {

// Copies the connection of the settings into the client, replacing what it held:
//   server     m_strServer, as given (the client shortens zero-padded addresses itself);
//   port       m_nPort (the settings keep it 1..65535);
//   time-out   m_nTimeout milliseconds, every wait of the client and its connect wait (0: none);
//   user       m_strUser, or, while none is saved, m_strUserFormat applied to m_nBoxNo;
//   password   m_strPassword;
//   security   the Security and pin of the scanner registered under m_strServer (plain FTP
//              for a server without a record), through SetFtpSecurity.
// The client's current file and a connection it may hold are left alone. A new connection
// setting is added here, next to the others, and to the client's settings in
// mailbox/MailboxClient.h; a setting of one kind of client only goes through a virtual setter
// of CMailboxClient that the others ignore, so that this function keeps working on any client
// the session or a test gives it.
void ApplyConnectionSettings(const CSettings& settings, CMailboxClient& client);

}  // namespace kv::mailbox
