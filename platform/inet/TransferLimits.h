// How long a server may keep one operation (a login, a listing, a download, a removal) waiting.
// A time-out alone is an idle limit per wait, which a server that sends a byte now and then
// never reaches; so every operation also has an overall limit, and every stream of it (one
// reply, one data connection) a minimum speed. Only time spent waiting for the server counts:
// a caller that takes its time between two reads never uses up the server's allowance. Every
// limit fails with ERROR_INTERNET_TIMEOUT.
#pragma once

#include "platform/WinTypes.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace kv::inet {

using Clock = std::chrono::steady_clock;

// A time-out of 0 or one beyond INT_MAX milliseconds: no limit.
bool IsUnlimited(DWORD dwTimeout);

// The overall limit of one operation, shared by all its sockets.
class COperationBudget {
public:
    // The waits of one operation together may last this many time-outs.
    static constexpr std::int64_t kOverallFactor = 30;

    // dwTimeout: the longest time-out of the session; none (no overall limit) when unlimited.
    explicit COperationBudget(DWORD dwTimeout = 0);

    // A new operation begins: the whole allowance again.
    void Begin() { m_spent = Clock::duration::zero(); }
    // The milliseconds that a wait may still last; -1 for no limit. Throws
    // ERROR_INTERNET_TIMEOUT once the allowance is used up.
    int MillisecondsLeft() const;
    void Spend(Clock::duration waited) { m_spent += waited; }

private:
    std::optional<Clock::duration> m_allowance;
    Clock::duration m_spent = Clock::duration::zero();
};

// The minimum speed of one stream: over every stretch of waiting as long as the time-out (the
// window), the stream must bring at least kMinBytesPerSecond on average.
class CLowSpeedGuard {
public:
    static constexpr std::uint64_t kMinBytesPerSecond = 256;
    // The window when the time-out is unlimited: the rule still holds.
    static constexpr DWORD kWindowWithoutTimeout = 20000;

    explicit CLowSpeedGuard(DWORD dwTimeout);

    // The idle limit of one wait on the stream: the time-out, or the window when the time-out is
    // unlimited (a stream silent for a whole window is below any speed).
    DWORD IdleLimit() const { return m_dwWindow; }
    // Counts one receive that waited `waited` and brought nBytes; throws ERROR_INTERNET_TIMEOUT
    // when a window closes below the speed.
    void Account(std::size_t nBytes, Clock::duration waited);

private:
    DWORD m_dwWindow;
    Clock::duration m_waited = Clock::duration::zero();
    std::uint64_t m_nBytes = 0;
};

}  // namespace kv::inet
