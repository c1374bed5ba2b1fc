#include "ui/dialogs/MailboxWait.h"

#include "ui/toolkit/UiThread.h"

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace kv::ui {

namespace {

std::atomic<int> g_nWaits{0};

// Counts the wait for IsWaitingForMailbox while it runs.
class CWaitCount {
public:
    CWaitCount() { ++g_nWaits; }
    ~CWaitCount() { --g_nWaits; }
    CWaitCount(const CWaitCount&) = delete;
    CWaitCount& operator=(const CWaitCount&) = delete;
};

}  // namespace

bool IsWaitingForMailbox()
{
    return g_nWaits.load() > 0;
}

void RunMailboxCall(CMailboxClient& client, const std::function<void()>& fn, const std::function<bool()>& fnCancel)
{
    if (!IsUiThread()) {
        fn();
        return;
    }
    const CWaitCount counted;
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
