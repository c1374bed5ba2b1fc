/*
 * Turns a time-out into two limits on waiting: a total that shrinks as waits are spent, and a byte
 * rate checked whenever enough waiting has added up.
 */
#include "platform/inet/TransferLimits.h"

#include "platform/inet/InternetException.h"

#include <algorithm>
#include <climits>

namespace kv::inet {

bool IsUnlimited(DWORD dwTimeout)
{
    return dwTimeout == 0 || dwTimeout > static_cast<DWORD>(INT_MAX);
}

COperationBudget::COperationBudget(DWORD dwTimeout)
{
    // Widened before the multiplication, since INT_MAX times 30 overflows 32 bits; 20000 ms gives
    // 600000 ms.
    if (!IsUnlimited(dwTimeout))
        m_allowance = std::chrono::milliseconds(static_cast<std::int64_t>(dwTimeout) * kOverallFactor);
}

int COperationBudget::MillisecondsLeft() const
{
    if (!m_allowance)
        return -1;
    // The cast truncates, so a remainder under one millisecond counts as used up.
    const auto nLeft = std::chrono::duration_cast<std::chrono::milliseconds>(*m_allowance - m_spent).count();
    if (nLeft <= 0)
        throw CInternetException(ERROR_INTERNET_TIMEOUT);
    return static_cast<int>(std::min<std::int64_t>(nLeft, INT_MAX));
}

CLowSpeedGuard::CLowSpeedGuard(DWORD dwTimeout) : m_dwWindow(IsUnlimited(dwTimeout) ? kWindowWithoutTimeout : dwTimeout)
{ }

void CLowSpeedGuard::Account(std::size_t nBytes, Clock::duration waited)
{
    m_nBytes += nBytes;
    m_waited += waited;
    const auto nWaitedMs = std::chrono::duration_cast<std::chrono::milliseconds>(m_waited).count();
    // For a window closing at exactly 20000 ms, 5120 bytes pass and 5119 throw.
    if (nWaitedMs < static_cast<std::int64_t>(m_dwWindow))
        return;
    // The window closed: it must have brought its share, then the next one starts.
    if (m_nBytes * 1000 < kMinBytesPerSecond * static_cast<std::uint64_t>(nWaitedMs))
        throw CInternetException(ERROR_INTERNET_TIMEOUT);
    m_nBytes = 0;
    m_waited = Clock::duration::zero();
}

}  // namespace kv::inet
