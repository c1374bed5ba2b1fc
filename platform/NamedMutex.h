// Machine-wide named mutex shared by every process (the Win32 named mutex).
// Ownership belongs to a thread and is recursive; a holder that dies (thread or process)
// leaves the mutex abandoned, and the next waiter acquires it with WAIT_ABANDONED.
#pragma once

#include "platform/WaitResult.h"

#include <atomic>
#include <memory>
#include <string>

namespace kv::platform {
struct NamedMutexState;
}

class CNamedMutex {
public:
    CNamedMutex();
    ~CNamedMutex();
    CNamedMutex(const CNamedMutex&) = delete;
    CNamedMutex& operator=(const CNamedMutex&) = delete;

    // Creates the mutex, or opens it when it already exists; it is not owned afterwards.
    // FALSE on failure (GetLastError() tells why). Closes an earlier object first.
    BOOL Create(const char* pszName);
    // Waits up to dwMilliseconds (INFINITE for no limit): WAIT_OBJECT_0, WAIT_ABANDONED,
    // WAIT_TIMEOUT or WAIT_FAILED (not created).
    DWORD Wait(DWORD dwMilliseconds);
    // Releases one level of the calling thread's ownership; FALSE when it does not own it.
    BOOL Release();
    // Drops the handle; ownership still held by the calling thread is released.
    void Close();
    BOOL IsOpen() const;
    // Error of the last failed call (Win32 code).
    DWORD GetLastError() const { return m_dwLastError; }

private:
    std::shared_ptr<kv::platform::NamedMutexState> m_pState;
    std::atomic<DWORD> m_dwLastError{0};  // handles may be shared by threads
    int m_nOwned = 0;                     // levels of ownership taken through this handle
};
