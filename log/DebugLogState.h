// The debug log's process-wide state: path, levels, rotation and the two named objects.
#pragma once

#include "platform/NamedEvent.h"
#include "platform/NamedMutex.h"

#include <atomic>
#include <shared_mutex>
#include <string>

namespace kv::log {

// The log path holds at most this many bytes with its terminator.
inline constexpr std::size_t kLogPathBuffer = 260;
// More generations than this are not kept: each rotation renames every generation in turn.
inline constexpr DWORD kMaxGenerations = 9999;

class CDebugLogState {
public:
    // Stores the path (cut to fit the path buffer) and replaces the lock and event.
    void Open(const std::string& strPath);
    void Configure(DWORD dwMode, DWORD dwSizeLimit, DWORD dwGenerations);
    DWORD Mode() const { return m_dwMode.load(std::memory_order_relaxed); }
    // A zero wait on the restricted-mode event.
    DWORD WaitRestricted();
    std::string Path() const;
    // Appends the line under the lock and rotates.
    void WriteLine(const std::string& strPath, const char* pszLine);

private:
    void Rotate(const std::string& strPath);

    mutable std::shared_mutex m_mutex;  // Open() against the writers
    std::string m_strPath;
    CNamedMutex m_lock;
    CNamedEvent m_restricted;
    std::atomic<DWORD> m_dwMode{0};
    std::atomic<DWORD> m_dwSizeLimit{0x200000};
    std::atomic<DWORD> m_dwGenerations{1};
};

CDebugLogState& DebugLogState();

}  // namespace kv::log
