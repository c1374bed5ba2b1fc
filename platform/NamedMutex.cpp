// Named mutex: an flock lock on the object's file serialises processes; inside a process the
// threads are serialised by the shared in-process state, since flock does not tell threads of
// one process apart. The file's first byte is '1' while the mutex is owned, so a waiter that
// gets the lock and still finds '1' knows the holder died without releasing it (abandoned).
#include "platform/NamedMutex.h"

#include "platform/NamedObjectFile.h"
#include "platform/Thread.h"

#include <sys/file.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace kv::platform {

struct NamedMutexState {
    NamedObjectFile m_file;
    std::mutex m_mutex;
    std::condition_variable m_cvFree;
    DWORD m_dwOwner = 0;    // thread that owns (or is acquiring) the mutex, 0 when free
    unsigned m_nCount = 0;  // recursion depth of the owner, 0 while acquiring
};

}  // namespace kv::platform

namespace {

using kv::platform::NamedMutexState;
using Clock = std::chrono::steady_clock;

std::mutex& RegistryMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Keyed by file path. The weak pointers let a state die with its last handle instead of being kept
// open by the registry.
std::map<std::string, std::weak_ptr<NamedMutexState>>& Registry()
{
    static std::map<std::string, std::weak_ptr<NamedMutexState>> registry;
    return registry;
}

enum class LockOutcome { Locked, TimedOut, Failed };

// Takes the file lock, polling when the wait is limited (flock has no time-out).
LockOutcome LockFile(int fd, DWORD dwMilliseconds, Clock::time_point deadline)
{
    if (dwMilliseconds == INFINITE) {
        while (::flock(fd, LOCK_EX) != 0)
            if (errno != EINTR)
                return LockOutcome::Failed;
        return LockOutcome::Locked;
    }
    // The pause doubles from 200 microseconds (400, 800, 1600 and so on) up to 10 milliseconds,
    // and is cut short at the deadline. The lock is tried before the clock is read, so even a zero
    // wait makes one attempt.
    auto pause = std::chrono::microseconds(200);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return LockOutcome::Locked;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return LockOutcome::Failed;
        const auto now = Clock::now();
        if (now >= deadline)
            return LockOutcome::TimedOut;
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
        pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(10));
    }
}

}  // namespace

CNamedMutex::CNamedMutex() = default;

CNamedMutex::~CNamedMutex()
{
    Close();
}

BOOL CNamedMutex::Create(const char* pszName)
{
    Close();
    const bool bNamed = pszName != nullptr && pszName[0] != '\0';
    std::shared_ptr<NamedMutexState> pState;
    // Held until the new state is registered, so two threads creating the same name end up with
    // one state and one descriptor.
    std::lock_guard lock(RegistryMutex());
    if (bNamed) {
        const std::string strKey = kv::platform::NamedObjectPath("mutex", pszName);
        if (strKey.empty()) {
            m_dwLastError = ERROR_FILENAME_EXCED_RANGE;
            return FALSE;
        }
        std::erase_if(Registry(), [](const auto& entry) { return entry.second.expired(); });
        // This adds an empty entry for a new name. If the open below fails, the entry stays behind
        // and counts as expired, so the next named Create removes it.
        auto& weak = Registry()[strKey];
        pState = weak.lock();
        if (pState) {
            m_pState = pState;
            m_dwLastError = ERROR_ALREADY_EXISTS;
            return TRUE;
        }
        pState = std::make_shared<NamedMutexState>();
        const LONG lError = kv::platform::OpenNamedObjectFile("mutex", pszName, pState->m_file);
        if (lError != ERROR_SUCCESS) {
            m_dwLastError = static_cast<DWORD>(lError);
            return FALSE;
        }
        weak = pState;
    } else {
        pState = std::make_shared<NamedMutexState>();
    }
    m_pState = std::move(pState);
    m_dwLastError = ERROR_SUCCESS;
    return TRUE;
}

// Acquires in two stages: first against the threads of this process, then against other processes
// through the file lock. Both share one deadline: a 500 ms wait that spends 300 ms on the first
// stage has 200 ms left for the second.
DWORD CNamedMutex::Wait(DWORD dwMilliseconds)
{
    if (!m_pState) {
        m_dwLastError = ERROR_INVALID_HANDLE;
        return WAIT_FAILED;
    }
    NamedMutexState& state = *m_pState;
    const DWORD dwSelf = GetCurrentThreadId();
    const auto deadline = dwMilliseconds == INFINITE ? Clock::time_point::max()
                                                     : Clock::now() + std::chrono::milliseconds(dwMilliseconds);
    {
        std::unique_lock lock(state.m_mutex);
        // A recursive wait only raises the counts; the file lock is already held and is taken once
        // per ownership, not per level.
        if (state.m_dwOwner == dwSelf && state.m_nCount > 0) {
            ++state.m_nCount;
            ++m_nOwned;
            return WAIT_OBJECT_0;
        }
        const auto isFree = [&state] { return state.m_dwOwner == 0; };
        if (dwMilliseconds == INFINITE)
            state.m_cvFree.wait(lock, isFree);
        else if (!state.m_cvFree.wait_until(lock, deadline, isFree))
            return WAIT_TIMEOUT;
        // Claims the mutex with the count still 0, so other threads keep waiting on m_cvFree while
        // this one waits for the file without holding m_mutex.
        state.m_dwOwner = dwSelf;
    }
    DWORD dwResult = WAIT_OBJECT_0;
    const int fd = state.m_file.m_fd;
    if (fd >= 0) {
        const LockOutcome outcome = LockFile(fd, dwMilliseconds, deadline);
        if (outcome != LockOutcome::Locked) {
            const bool bTimedOut = outcome == LockOutcome::TimedOut;
            std::lock_guard lock(state.m_mutex);
            // Gives the claim back and wakes a waiter; otherwise the threads of this process would
            // wait on an owner that never got the lock.
            state.m_dwOwner = 0;
            state.m_cvFree.notify_one();
            m_dwLastError = bTimedOut ? 0 : ERROR_INVALID_HANDLE;
            return bTimedOut ? WAIT_TIMEOUT : WAIT_FAILED;
        }
        // The byte must be read before it is set below, or this thread's own mark would look like
        // an abandoned one.
        if (kv::platform::ReadStateByte(fd))
            dwResult = WAIT_ABANDONED;
        if (state.m_file.m_bWritable)
            kv::platform::WriteStateByte(fd, true);
    }
    std::lock_guard lock(state.m_mutex);
    state.m_nCount = 1;
    ++m_nOwned;
    return dwResult;
}

BOOL CNamedMutex::Release()
{
    if (!m_pState) {
        m_dwLastError = ERROR_INVALID_HANDLE;
        return FALSE;
    }
    NamedMutexState& state = *m_pState;
    std::lock_guard lock(state.m_mutex);
    if (state.m_dwOwner != GetCurrentThreadId() || state.m_nCount == 0) {
        m_dwLastError = ERROR_NOT_OWNER;
        return FALSE;
    }
    // m_nOwned counts the levels of this handle, m_nCount those of the shared state. They can
    // differ when a thread uses two handles to the same mutex, hence the check against going below
    // zero.
    if (m_nOwned > 0)
        --m_nOwned;
    if (--state.m_nCount == 0) {
        const int fd = state.m_file.m_fd;
        // The byte is cleared before the lock is dropped: in the other order, the next process
        // could lock the file, still read '1' and report WAIT_ABANDONED. After two successful
        // waits, only the second Release gets here.
        if (fd >= 0) {
            if (state.m_file.m_bWritable)
                kv::platform::WriteStateByte(fd, false);
            ::flock(fd, LOCK_UN);
        }
        state.m_dwOwner = 0;
        state.m_cvFree.notify_one();
    }
    return TRUE;
}

void CNamedMutex::Close()
{
    if (!m_pState)
        return;
    // Ownership taken through this handle ends with it.
    while (m_nOwned > 0 && Release()) { }
    m_nOwned = 0;
    std::lock_guard lock(RegistryMutex());
    m_pState.reset();
}

BOOL CNamedMutex::IsOpen() const
{
    return m_pState != nullptr;
}
