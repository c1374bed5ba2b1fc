// The cancellation shared by an Internet session and everything opened through it. Closing the
// session raises it from any thread; every wait of a socket of that session watches it.
#pragma once

#include <atomic>

namespace kv::inet {

class CCancelSignal {
public:
    CCancelSignal();
    ~CCancelSignal();
    CCancelSignal(const CCancelSignal&) = delete;
    CCancelSignal& operator=(const CCancelSignal&) = delete;

    // Thread-safe; raising it twice is harmless.
    void Raise();
    bool IsRaised() const { return m_bRaised.load(std::memory_order_acquire); }
    // Readable once raised: pollable beside a socket.
    int PollFd() const { return m_nFd; }

private:
    std::atomic<bool> m_bRaised{false};
    int m_nFd = -1;
};

}  // namespace kv::inet
