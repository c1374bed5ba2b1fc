// Whole-file reads and locked, atomic rewrites of small text files shared between processes.
#pragma once

#include "platform/WinTypes.h"

#include <functional>
#include <string>

namespace kv::platform {

// Files larger than this are not read (settings files are a few kilobytes).
inline constexpr std::size_t kMaxSharedFileSize = 16u << 20;
// How long a writer waits for the file's lock before the write fails with ERROR_LOCK_VIOLATION.
inline constexpr unsigned kFileLockWaitMs = 3000;

enum class ReadOutcome { Read, Missing, Failed };

// Reads the whole file into strText (empty when missing or unreadable).
ReadOutcome ReadWholeFile(const std::string& strPath, std::string& strText);

// Under an flock on strPath + ".lock" (opened without following links, never truncated):
// reads the file, lets edit change the text (it answers false to leave the file alone),
// writes the result to a temporary file beside it and renames it over the file. A new file gets
// nNewMode; an existing one keeps its mode, unless bForceMode asks for nNewMode always.
// Missing folders are created with nDirMode. A lock still taken after kFileLockWaitMs (another
// process holding it) fails the write. Answers ERROR_SUCCESS or a Win32 error code.
LONG RewriteFileLocked(const std::string& strPath, unsigned int nNewMode, bool bForceMode, unsigned int nDirMode,
                       const std::function<bool(std::string& strText)>& edit);

// Win32 code for an errno value of a failed file operation.
LONG FileErrnoToWin32(int nErrno);

}  // namespace kv::platform
