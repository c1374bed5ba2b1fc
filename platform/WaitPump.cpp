/*
 * Keeps one process-wide callback in an atomic, which SetWaitPump swaps and PumpWhileWaiting runs
 * on the calling thread.
 */
#include "platform/WaitPump.h"

#include <atomic>

namespace kv::platform {
namespace {

std::atomic<WaitPumpFn>& Pump()
{
    static std::atomic<WaitPumpFn> pump{nullptr};
    return pump;
}

}  // namespace

WaitPumpFn SetWaitPump(WaitPumpFn fn)
{
    return Pump().exchange(fn);
}

void PumpWhileWaiting()
{
    // Loaded once, so a removal between test and call can't lead to a null call.
    if (WaitPumpFn fn = Pump().load())
        fn();
}

}  // namespace kv::platform
