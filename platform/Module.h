// The module's own file name and version information (file version 1.1.1.0).
#pragma once

#include "platform/WinTypes.h"

// The module (shared object or executable) that this code is linked into.
HMODULE GetThisModule();
// The module's file name (null: this module); Win32 answers: length copied, or nSize
// (cut, terminated) when the buffer is too small, 0 on failure.
DWORD GetModuleFileName(HMODULE hModule, LPSTR lpFilename, DWORD nSize);

struct VS_FIXEDFILEINFO {
    DWORD dwSignature;  // 0xFEEF04BD
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
};

// Version information of a module file; only this module carries any. The size query answers
// 0 (no information) for any other file; *lpdwHandle is set to 0.
DWORD GetFileVersionInfoSize(LPCSTR lptstrFilename, LPDWORD lpdwHandle);
BOOL GetFileVersionInfo(LPCSTR lptstrFilename, DWORD dwHandle, DWORD dwLen, LPVOID lpData);
// Only the root block "\\" (the VS_FIXEDFILEINFO) is answered.
BOOL VerQueryValue(LPCVOID pBlock, LPCSTR lpSubBlock, LPVOID* lplpBuffer, UINT* puLen);
