#include "ui/dialogs/MailboxWait.h"

#include "ui/toolkit/UiThread.h"

#include <chrono>
#include <future>
#include <thread>

namespace kv::ui {

void RunMailboxCall(CMailboxClient& client, const std::function<void()>& fn, const std::function<bool()>& fnCancel)
{
    if (!IsUiThread()) {
        fn();
        return;
    }
    std::packaged_task<void()> task(fn);
    std::future<void> done = task.get_future();
    std::thread worker(std::move(task));
    // The worker only runs the client's call; joining it below cannot wait longer than the
    // call's own bounds, and a cancel ends it within one turn.
    while (done.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
        PumpWaitingMessages();
        if (fnCancel && fnCancel())
            client.CancelWait();
    }
    worker.join();
    done.get();  // the call's exception, if any, reaches the caller here
}

}  // namespace kv::ui
