/*
 * Passes debugger text to one replaceable handler, held with its mutex in a single slot that
 * setter and sender share. Without a handler the text is dropped.
 */
#include "platform/DebugOutput.h"

#include <mutex>

namespace {

struct OutputSlot {
    std::mutex m_mutex;
    kv::platform::DebugOutputHandler m_handler;
};

OutputSlot& Slot()
{
    // Built at first use, so it is ready even for calls made while other globals are still being
    // constructed.
    static OutputSlot slot;
    return slot;
}

}  // namespace

namespace kv::platform {

DebugOutputHandler SetDebugOutputHandler(DebugOutputHandler handler)
{
    OutputSlot& slot = Slot();
    std::lock_guard lock(slot.m_mutex);
    DebugOutputHandler previous = std::move(slot.m_handler);
    slot.m_handler = std::move(handler);
    return previous;
}

}  // namespace kv::platform

void OutputDebugString(LPCSTR lpOutputString)
{
    if (lpOutputString == nullptr)
        return;
    kv::platform::DebugOutputHandler handler;
    {
        OutputSlot& slot = Slot();
        std::lock_guard lock(slot.m_mutex);
        // Copied under the lock but called outside it, so a handler may itself send text or
        // install another handler without a deadlock.
        handler = slot.m_handler;
    }
    if (handler)
        handler(lpOutputString);
}
