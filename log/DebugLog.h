// The debug log: leveled lines appended by every process that loads the data source to one
// file, serialised by a named lock and rotated into numbered generations. Configured from
// QalTwDebug.ini (section "DebugLog") in the system folder once per load.
#pragma once

#include "platform/WinTypes.h"

// Log levels (bits of the "Mode" mask).
inline constexpr DWORD DEBUGLOG_ERR = 1;
inline constexpr DWORD DEBUGLOG_LOG = 2;
inline constexpr DWORD DEBUGLOG_VBS = 4;

// Start-up of the loaded module: reads "Path" and builds the log path, DebugLogOpen, reads
// "Mode", "Size" and "Generation", then writes the start lines with the build date and time.
// The default arguments take the date and time of the caller's own compilation.
void DebugLogStartUp(const char* pszBuildDate = __DATE__, const char* pszBuildTime = __TIME__);
// Shut-down: writes the end line.
void DebugLogShutDown();

// Stores the log path (cut to 259 bytes) and creates or opens the named lock and the
// restricted-mode event, replacing those of an earlier call.
void DebugLogOpen(const char* pszPath);

// One line at level ERR, log and vbs; printf-style. Nothing is reported back.
void DebugLogError(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));
void DebugLogMessage(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));
void DebugLogVerbose(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));

// The configured "Mode" mask (0 until start-up, and when logging is off), for callers that do
// extra work only to log it.
DWORD DebugLogMode();

// Lines are also copied to standard output unless a process turns that off (a library loaded
// into a program whose standard output carries data, such as a SANE frontend's image).
void DebugLogCopyToStandardOutput(bool bCopy);

// Appends one finished line (with its CR LF) to the file under the lock and rotates.
void DebugLogWriteLine(const char* pszPath, const char* pszLine);

// Names of the shared objects.
inline constexpr const char* DEBUGLOG_MUTEX_PREFIX = "B_LIB__DEBUGLOG_MUTEX_";
inline constexpr const char* DEBUGLOG_RESTRICTED_EVENT = "B_LIB__DEBUGLOG_RESTRICTED_MODE_EVENT";
inline constexpr const char* DEBUGLOG_INI = "QalTwDebug.ini";
inline constexpr const char* DEBUGLOG_FILE = "QalTwDS.log";
