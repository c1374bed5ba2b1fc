// Temporary minimal implementations; replaced service by service.
#include "platform/NamedEvent.h"
#include "platform/NamedMutex.h"
#include "platform/ProfileFile.h"
#include "platform/Registry.h"
#include "platform/Environment.h"

#include <cstring>

namespace kv::platform {
// Both states are empty because a non-null m_pState alone records that the object is open.
struct NamedMutexState {};
struct NamedEventState {};
// A bare name is placed in SystemDir(); a name containing a slash, even "./a.ini", is returned
// unchanged. Null counts as an empty name.
std::string ProfileFilePath(const char* pszFileName)
{
    std::string strName = pszFileName != nullptr ? pszFileName : "";
    if (strName.find('/') == std::string::npos)
        return SystemDir() + "/" + strName;
    return strName;
}
}  // namespace kv::platform

CNamedMutex::CNamedMutex() = default;
CNamedMutex::~CNamedMutex() = default;
// Ignores the name and makes a new state, so two objects created with one name share nothing.
BOOL CNamedMutex::Create(const char*) { m_pState = std::make_shared<kv::platform::NamedMutexState>(); return TRUE; }
// Answers at once whatever the time-out; an open mutex counts as acquired even if another thread
// has it.
DWORD CNamedMutex::Wait(DWORD) { return m_pState ? WAIT_OBJECT_0 : WAIT_FAILED; }
BOOL CNamedMutex::Release() { return TRUE; }
void CNamedMutex::Close() { m_pState.reset(); }
BOOL CNamedMutex::IsOpen() const { return m_pState != nullptr; }

CNamedEvent::CNamedEvent() = default;
CNamedEvent::~CNamedEvent() = default;
BOOL CNamedEvent::Create(const char*, BOOL) { m_pState = std::make_shared<kv::platform::NamedEventState>(); return TRUE; }
BOOL CNamedEvent::Set() { return TRUE; }
BOOL CNamedEvent::Reset() { return TRUE; }
// Set records nothing, so an open event reports a time-out at once, without sleeping.
DWORD CNamedEvent::Wait(DWORD) { return m_pState ? WAIT_TIMEOUT : WAIT_FAILED; }
void CNamedEvent::Close() { m_pState.reset(); }
BOOL CNamedEvent::IsOpen() const { return m_pState != nullptr; }

// A negative default wraps: -1 comes back as 4294967295.
UINT GetPrivateProfileInt(LPCSTR, LPCSTR, INT nDefault, LPCSTR) { return static_cast<UINT>(nDefault); }
// Copies the default, cut to fit, and answers its length without the NUL: "hello" with nSize 4
// gives "hel" and 3.
DWORD GetPrivateProfileString(LPCSTR, LPCSTR, LPCSTR lpDefault, LPSTR lpReturnedString, DWORD nSize, LPCSTR)
{
    if (lpReturnedString == nullptr || nSize == 0)
        return 0;
    const char* pszDefault = lpDefault != nullptr ? lpDefault : "";
    std::strncpy(lpReturnedString, pszDefault, nSize - 1);
    // strncpy writes no NUL when the text fills its limit.
    lpReturnedString[nSize - 1] = '\0';
    return static_cast<DWORD>(std::strlen(lpReturnedString));
}
BOOL WritePrivateProfileString(LPCSTR, LPCSTR, LPCSTR, LPCSTR) { return FALSE; }

// The registry calls below fail without touching their output parameters, except RegCloseKey,
// which succeeds.
LONG RegOpenKeyEx(HKEY, LPCSTR, DWORD, REGSAM, PHKEY) { return ERROR_FILE_NOT_FOUND; }
LONG RegCreateKeyEx(HKEY, LPCSTR, DWORD, LPSTR, DWORD, REGSAM, const void*, PHKEY, LPDWORD) { return ERROR_ACCESS_DENIED; }
LONG RegQueryValueEx(HKEY, LPCSTR, LPDWORD, LPDWORD, LPBYTE, LPDWORD) { return ERROR_FILE_NOT_FOUND; }
LONG RegSetValueEx(HKEY, LPCSTR, DWORD, DWORD, const BYTE*, DWORD) { return ERROR_ACCESS_DENIED; }
LONG RegDeleteValue(HKEY, LPCSTR) { return ERROR_FILE_NOT_FOUND; }
LONG RegDeleteKey(HKEY, LPCSTR) { return ERROR_FILE_NOT_FOUND; }
LONG RegCloseKey(HKEY) { return ERROR_SUCCESS; }
