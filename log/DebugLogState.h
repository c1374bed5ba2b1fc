// The debug log's process-wide state: path, levels, rotation and the two named objects.
#pragma once

#include "platform/NamedEvent.h"
#include "platform/NamedMutex.h"

#include <atomic>
#include <cstddef>
#include <shared_mutex>
#include <string>

namespace kv::log {

// The log path holds at most this many bytes with its terminator.
inline constexpr std::size_t kLogPathBuffer = 260;
// A whole line, prefix and CR LF included, holds fewer bytes than this.
inline constexpr std::size_t kLineBuffer = 1024;
// How long a writer waits for the log's lock before it drops its line.
inline constexpr DWORD kLockWaitMs = 2000;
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
    // Appends the line under the lock and rotates. A lock that stays taken longer than
    // kLockWaitMs drops the line; the next line written says how many were dropped.
    void WriteLine(const std::string& strPath, const char* pszLine);
    // Whether each line is also copied to standard output (on unless turned off).
    void SetCopyToStandardOutput(bool bCopy) { m_bCopyToStdout.store(bCopy); }

private:
    void Append(const std::string& strPath, const char* pszLine);
    void Rotate(const std::string& strPath);

    mutable std::shared_mutex m_mutex;  // Open() against the writers
    std::string m_strPath;
    CNamedMutex m_lock;
    CNamedEvent m_restricted;
    std::atomic<DWORD> m_dwMode{0};
    std::atomic<DWORD> m_dwSizeLimit{0x200000};
    std::atomic<DWORD> m_dwGenerations{1};
    std::atomic<DWORD> m_dwDropped{0};
    std::atomic<bool> m_bCopyToStdout{true};  // lines dropped since the last one written
};

CDebugLogState& DebugLogState();

// One finished line: the prefix of the local time, the level and the calling thread, then the
// message with every control character (below 0x20 except TAB, and 0x7F) written as \xNN, so
// that no text can move a terminal or start a line of its own, then CR LF. A message longer
// than the line's room is cut between characters. Empty for an empty message.
std::string FormatLogLine(const char* pszLevel, const char* pszMessage);

}  // namespace kv::log
