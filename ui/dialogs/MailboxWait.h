// Runs one blocking call of the mailbox client on a worker thread while the UI thread goes on
// painting and taking input, so that a server that answers slowly or not at all never freezes
// the windows. The caller's thread sees the call's result (or exception) at the same point as
// if it had made the call itself.
#pragma once

#include "mailbox/MailboxClient.h"

#include <functional>

namespace kv::ui {

// Runs fn on a worker thread and handles the UI thread's events until it ends. fnCancel is
// asked at every turn (about every 20 ms); once it answers true, the client's CancelWait ends
// the network wait (again at every turn, so that a call starting just then is ended too).
// Off the UI thread, or without an application object, fn runs directly.
void RunMailboxCall(CMailboxClient& client, const std::function<void()>& fn, const std::function<bool()>& fnCancel);
// Any thread: a RunMailboxCall is running on the UI thread (test automation waits for its end).
bool IsWaitingForMailbox();

}  // namespace kv::ui
