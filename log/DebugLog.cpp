/*
 * Turns printf-style calls at three levels into finished lines and hands them to the process-wide
 * log state, which owns the path, the mask and the locks. The level functions differ only in bit
 * and tag; WriteLevel filters, formats and escapes for them, then DebugLogWriteLine appends.
 * DebugLogStartUp has to come first, since the mask stays 0 until it has read the settings.
 */
#include "log/DebugLog.h"

#include "log/DebugLogState.h"
#include "platform/Environment.h"
#include "platform/ProfileFile.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

using kv::log::kLineBuffer;
constexpr const char* kSection = "DebugLog";

// Formats one line at the level's bit and hands it to the writer.
void WriteLevel(DWORD dwBit, const char* pszLevel, const char* pszFormat, va_list args)
{
    kv::log::CDebugLogState& state = kv::log::DebugLogState();
    DWORD dwMask = state.Mode();
    const DWORD dwWait = state.WaitRestricted();
    // A signalled event replaces the mask instead of narrowing it: Mode 7 loses its log and vbs
    // lines, while Mode 0 still lets ERR lines through.
    if (dwWait == WAIT_OBJECT_0 || dwWait == WAIT_ABANDONED)
        dwMask = DEBUGLOG_ERR;
    if ((dwMask & dwBit) == 0 || pszFormat == nullptr)
        return;

    // The message is formatted apart first: texts from servers and files in it are escaped
    // on their way into the line.
    char szMessage[kLineBuffer];
    // vsnprintf returns the full length even when it cuts the text, so a long message goes on with
    // its first 1023 bytes; an empty result or a format error ends here.
    const int nMessage = std::vsnprintf(szMessage, sizeof szMessage, pszFormat, args);
    if (nMessage <= 0)
        return;
    const std::string strLine = kv::log::FormatLogLine(pszLevel, szMessage);
    if (!strLine.empty())
        DebugLogWriteLine(state.Path().c_str(), strLine.c_str());
}

}  // namespace

void DebugLogOpen(const char* pszPath)
{
    // A null path becomes an empty one, for which WriteLine touches no file.
    kv::log::DebugLogState().Open(pszPath != nullptr ? pszPath : "");
}

DWORD DebugLogMode()
{
    return kv::log::DebugLogState().Mode();
}

void DebugLogCopyToStandardOutput(bool bCopy)
{
    kv::log::DebugLogState().SetCopyToStandardOutput(bCopy);
}

void DebugLogWriteLine(const char* pszPath, const char* pszLine)
{
    if (pszLine != nullptr)
        kv::log::DebugLogState().WriteLine(pszPath != nullptr ? pszPath : "", pszLine);
}

void DebugLogError(const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    WriteLevel(DEBUGLOG_ERR, "ERR", pszFormat, args);
    va_end(args);
}

void DebugLogMessage(const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    WriteLevel(DEBUGLOG_LOG, "log", pszFormat, args);
    va_end(args);
}

void DebugLogVerbose(const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    WriteLevel(DEBUGLOG_VBS, "vbs", pszFormat, args);
    va_end(args);
}

void DebugLogStartUp(const char* pszBuildDate, const char* pszBuildTime)
{
    char szFolder[kv::log::kLogPathBuffer];
    GetPrivateProfileString(kSection, "Path", "", szFolder, sizeof szFolder, DEBUGLOG_INI);
    std::string strFolder = szFolder;
    // No folder configured: the WINDIR folder, else the system folder (the source system's "c:").
    if (strFolder.empty())
        strFolder = kv::platform::GetEnv("WINDIR");
    if (strFolder.empty())
        strFolder = kv::platform::SystemDir();
    if (strFolder.back() != '/')
        strFolder += '/';
    DebugLogOpen((strFolder + DEBUGLOG_FILE).c_str());

    // Comes after DebugLogOpen, so that path and lock are in place before the mask lets lines
    // through, and before the start lines, which need bit 2: Mode 3 writes them, Mode 1 does not.
    kv::log::DebugLogState().Configure(GetPrivateProfileInt(kSection, "Mode", 0, DEBUGLOG_INI),
                                       GetPrivateProfileInt(kSection, "Size", 0x200000, DEBUGLOG_INI),
                                       GetPrivateProfileInt(kSection, "Generation", 1, DEBUGLOG_INI));

    DebugLogMessage("----------  log start  ----------");
    DebugLogMessage("compiled %s %s", pszBuildDate != nullptr ? pszBuildDate : "",
                    pszBuildTime != nullptr ? pszBuildTime : "");
    DebugLogMessage("RELEASE version.");
}

void DebugLogShutDown()
{
    DebugLogMessage("----------  log end  ----------");
}
