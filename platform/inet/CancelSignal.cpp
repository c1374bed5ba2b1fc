#include "platform/inet/CancelSignal.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <new>

namespace kv::inet {

CCancelSignal::CCancelSignal() : m_nFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (m_nFd < 0)
        throw std::bad_alloc();
}

CCancelSignal::~CCancelSignal()
{
    ::close(m_nFd);
}

void CCancelSignal::Raise()
{
    if (m_bRaised.exchange(true, std::memory_order_acq_rel))
        return;
    const std::uint64_t one = 1;
    // The counter cannot overflow with a single write; a failure leaves the flag, which every
    // wait also checks before it sleeps.
    [[maybe_unused]] const ssize_t n = ::write(m_nFd, &one, sizeof one);
}

}  // namespace kv::inet
