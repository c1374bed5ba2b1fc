// Machine-wide named manual-reset event shared by every process (the Win32 named event).
// The event exists while any process holds it open; the first opener creates it clear
// (or set, when asked), later openers share its current state.
#pragma once

#include "platform/WaitResult.h"

#include <atomic>
#include <memory>

namespace kv::platform {
struct NamedEventState;
}

class CNamedEvent {
public:
    CNamedEvent();
    ~CNamedEvent();
    CNamedEvent(const CNamedEvent&) = delete;
    CNamedEvent& operator=(const CNamedEvent&) = delete;

    // Creates the manual-reset event with the given initial state, or opens the existing one
    // (its state unchanged). FALSE on failure. Closes an earlier object first.
    BOOL Create(const char* pszName, BOOL bInitialState = FALSE);
    BOOL Set();
    BOOL Reset();
    // WAIT_OBJECT_0 when set, WAIT_TIMEOUT when still clear after dwMilliseconds,
    // WAIT_FAILED when not created. A zero wait only tests the state.
    DWORD Wait(DWORD dwMilliseconds);
    void Close();
    BOOL IsOpen() const;
    DWORD GetLastError() const { return m_dwLastError; }

private:
    // Set and Reset: the one state change, local or in the shared file.
    BOOL SetState(bool bSignalled);
    std::shared_ptr<kv::platform::NamedEventState> m_pState;
    std::atomic<DWORD> m_dwLastError{0};  // handles may be shared by threads
};
