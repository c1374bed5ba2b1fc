// Named manual-reset event. The state is the first byte of the object's file ('1' set).
// Every process holding the event open keeps a shared flock on the file; an opener that can
// take the lock exclusively is alone, so the event did not exist: it writes the initial state
// and then holds the shared lock like everyone else. When the last holder closes (or dies) the
// event ceases to exist, and the next opener creates it afresh, as the system's events do.
// Waits with a time limit poll the state.
#include "platform/NamedEvent.h"

#include "platform/NamedObjectFile.h"

#include <sys/file.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace kv::platform {

struct NamedEventState {
    NamedObjectFile m_file;
    std::mutex m_mutex;
    bool m_bLocalSet = false;  // the state of an unnamed event
};

}  // namespace kv::platform

namespace {

using kv::platform::NamedEventState;
using Clock = std::chrono::steady_clock;

std::mutex& RegistryMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::map<std::string, std::weak_ptr<NamedEventState>>& Registry()
{
    static std::map<std::string, std::weak_ptr<NamedEventState>> registry;
    return registry;
}

// Takes the shared presence lock. An exclusive holder only ever holds it for a moment while
// creating the event, so a lock that stays unavailable is someone else's doing: after a while
// the event is used without the presence lock rather than blocking the caller for good.
void TakePresenceLock(int fd)
{
    auto pause = std::chrono::microseconds(100);
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    while (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || Clock::now() >= deadline)
            return;
        std::this_thread::sleep_for(pause);
        pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(20));
    }
}

bool IsSet(NamedEventState& state)
{
    if (state.m_file.m_fd < 0) {
        std::lock_guard lock(state.m_mutex);
        return state.m_bLocalSet;
    }
    return kv::platform::ReadStateByte(state.m_file.m_fd);
}

}  // namespace

CNamedEvent::CNamedEvent() = default;

CNamedEvent::~CNamedEvent()
{
    Close();
}

BOOL CNamedEvent::Create(const char* pszName, BOOL bInitialState)
{
    Close();
    auto pState = std::make_shared<NamedEventState>();
    if (pszName == nullptr || pszName[0] == '\0') {
        pState->m_bLocalSet = bInitialState != FALSE;
        m_pState = std::move(pState);
        m_dwLastError = ERROR_SUCCESS;
        return TRUE;
    }
    const std::string strKey = kv::platform::NamedObjectPath("event", pszName);
    if (strKey.empty()) {
        m_dwLastError = ERROR_FILENAME_EXCED_RANGE;
        return FALSE;
    }
    std::lock_guard lock(RegistryMutex());
    std::erase_if(Registry(), [](const auto& entry) { return entry.second.expired(); });
    auto& weak = Registry()[strKey];
    if (auto pShared = weak.lock()) {
        m_pState = std::move(pShared);
        m_dwLastError = ERROR_ALREADY_EXISTS;
        return TRUE;
    }
    const LONG lError = kv::platform::OpenNamedObjectFile("event", pszName, pState->m_file);
    if (lError != ERROR_SUCCESS) {
        m_dwLastError = static_cast<DWORD>(lError);
        return FALSE;
    }
    const int fd = pState->m_file.m_fd;
    m_dwLastError = ERROR_ALREADY_EXISTS;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        // Nobody else holds the event: it is new.
        if (pState->m_file.m_bWritable)
            kv::platform::WriteStateByte(fd, bInitialState != FALSE);
        m_dwLastError = ERROR_SUCCESS;
    }
    TakePresenceLock(fd);
    weak = pState;
    m_pState = std::move(pState);
    return TRUE;
}

BOOL CNamedEvent::Set()
{
    return SetState(true);
}

BOOL CNamedEvent::Reset()
{
    return SetState(false);
}

BOOL CNamedEvent::SetState(bool bSignalled)
{
    if (!m_pState) {
        m_dwLastError = ERROR_INVALID_HANDLE;
        return FALSE;
    }
    NamedEventState& state = *m_pState;
    if (state.m_file.m_fd < 0) {
        std::lock_guard lock(state.m_mutex);
        state.m_bLocalSet = bSignalled;
        return TRUE;
    }
    if (!state.m_file.m_bWritable) {
        m_dwLastError = ERROR_ACCESS_DENIED;
        return FALSE;
    }
    kv::platform::WriteStateByte(state.m_file.m_fd, bSignalled);
    return TRUE;
}

DWORD CNamedEvent::Wait(DWORD dwMilliseconds)
{
    if (!m_pState) {
        m_dwLastError = ERROR_INVALID_HANDLE;
        return WAIT_FAILED;
    }
    NamedEventState& state = *m_pState;
    if (IsSet(state))
        return WAIT_OBJECT_0;
    if (dwMilliseconds == 0)
        return WAIT_TIMEOUT;
    const auto deadline = dwMilliseconds == INFINITE ? Clock::time_point::max()
                                                     : Clock::now() + std::chrono::milliseconds(dwMilliseconds);
    auto pause = std::chrono::microseconds(200);
    for (;;) {
        const auto now = Clock::now();
        if (now >= deadline)
            return WAIT_TIMEOUT;
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
        pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(10));
        if (IsSet(state))
            return WAIT_OBJECT_0;
    }
}

void CNamedEvent::Close()
{
    if (!m_pState)
        return;
    std::lock_guard lock(RegistryMutex());
    m_pState.reset();
}

BOOL CNamedEvent::IsOpen() const
{
    return m_pState != nullptr;
}
