// A notify window for tests: posted messages wait in a queue until the test takes them.
#pragma once

#include "platform/NotifyWindow.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

namespace kv::test {

struct CPostedMessage {
    UINT nMsg;
    WPARAM wParam;
    LPARAM lParam;
};

class CNotifyQueue : public CNotifyWindow {
public:
    BOOL PostMessage(UINT nMsg, WPARAM wParam, LPARAM lParam) override
    {
        std::lock_guard lock(m_mutex);
        m_messages.push_back({nMsg, wParam, lParam});
        m_cv.notify_all();
        return TRUE;
    }
    // Stands for the receiver's window in the message boxes shown on its behalf.
    HWND GetSafeHwnd() const override { return const_cast<CNotifyQueue*>(this); }

    // The next message, or none when nothing arrives within the wait (a guard against hangs).
    std::optional<CPostedMessage> Take(std::chrono::milliseconds wait = std::chrono::seconds(30))
    {
        std::unique_lock lock(m_mutex);
        if (!m_cv.wait_for(lock, wait, [this] { return !m_messages.empty(); }))
            return std::nullopt;
        const CPostedMessage message = m_messages.front();
        m_messages.pop_front();
        return message;
    }
    std::size_t Pending() const
    {
        std::lock_guard lock(m_mutex);
        return m_messages.size();
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<CPostedMessage> m_messages;
};

}  // namespace kv::test
