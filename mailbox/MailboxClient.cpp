/*
 * Gives the abstract client's virtual destructor its one out-of-line definition.
 */
#include "mailbox/MailboxClient.h"

CMailboxClient::~CMailboxClient() = default;
