// A receiver of posted messages: the window that a worker thread tells about the end of its
// work. PostMessage may be called from any thread; it queues the message for the receiver's
// own thread and returns at once. The user interface implements it with its windows, tests
// with a queue.
#pragma once

#include "platform/WinTypes.h"

#include <cstdint>

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;

class CNotifyWindow {
public:
    virtual ~CNotifyWindow() = default;
    // Thread-safe; FALSE when the message could not be queued.
    virtual BOOL PostMessage(UINT nMsg, WPARAM wParam, LPARAM lParam) = 0;
    // The window that owns message boxes shown on the receiver's behalf (null: none).
    virtual HWND GetSafeHwnd() const = 0;
};
