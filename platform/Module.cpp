/*
 * Finds the path of the module this code is linked into and serves a fixed version record for it
 * through the Win32 version calls. Those calls compare the resolved path with the file asked about
 * and refuse any other. A caller asks for the size, has its buffer filled and then queries it; the
 * marker at the start of the block lets VerQueryValue recognise it.
 */
#include "platform/Module.h"

#include "platform/BufferCopy.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <cstring>
#include <string>

#ifndef KV_VERSION_MAJOR
// These defaults come as a set: a build that defines KV_VERSION_MAJOR has to define the other
// three as well.
#define KV_VERSION_MAJOR 1
#define KV_VERSION_MINOR 1
#define KV_VERSION_PATCH 1
#define KV_VERSION_TWEAK 0
#endif

namespace {

constexpr DWORD kVersionMagic = 0x4B565652;  // "RVVK": our version block

// The version block handed out by GetFileVersionInfo: a marker and the fixed information.
struct VersionBlock {
    DWORD dwMagic;
    VS_FIXEDFILEINFO info;
};

// Each version field packs two 16-bit numbers: with the defaults above, the MS half is 0x00010001
// and the LS half 0x00010000, that is 1.1.1.0.
constexpr VS_FIXEDFILEINFO kFixedInfo = {
    0xFEEF04BD,
    0x00010000,
    (KV_VERSION_MAJOR << 16) | KV_VERSION_MINOR,
    (KV_VERSION_PATCH << 16) | KV_VERSION_TWEAK,
    (KV_VERSION_MAJOR << 16) | KV_VERSION_MINOR,
    (KV_VERSION_PATCH << 16) | KV_VERSION_TWEAK,
    0x3F,
    0,
    0x00040004,  // VOS_NT_WINDOWS32, the value the source system reports
    0x00000002,  // VFT_DLL
    0,
    0,
    0,
};

std::string ModulePath(HMODULE hModule)
{
    Dl_info info{};
    if (dladdr(hModule, &info) == 0 || info.dli_fname == nullptr || info.dli_fname[0] == '\0')
        return {};
    // Links are resolved so that IsThisModule can compare paths as text; when that fails, the name
    // from dladdr is used.
    char szReal[PATH_MAX];
    if (realpath(info.dli_fname, szReal) != nullptr)
        return szReal;
    return info.dli_fname;
}

bool IsThisModule(LPCSTR pszFileName)
{
    if (pszFileName == nullptr)
        return false;
    const std::string strOwn = ModulePath(GetThisModule());
    char szReal[PATH_MAX];
    return !strOwn.empty() && realpath(pszFileName, szReal) != nullptr && strOwn == szReal;
}

}  // namespace

HMODULE GetThisModule()
{
    // Any address inside this module identifies it to dladdr.
    return reinterpret_cast<HMODULE>(&GetThisModule);
}

DWORD GetModuleFileName(HMODULE hModule, LPSTR lpFilename, DWORD nSize)
{
    const std::string strPath = ModulePath(hModule != nullptr ? hModule : GetThisModule());
    if (strPath.empty() || lpFilename == nullptr || nSize == 0)
        return 0;
    const DWORD nCopied = kv::platform::CopyCut(strPath, lpFilename, nSize);
    // A count below the path length means the path was cut: a 40-character path in a 16-byte
    // buffer answers 16.
    return nCopied < strPath.size() ? nSize : nCopied;
}

DWORD GetFileVersionInfoSize(LPCSTR lptstrFilename, LPDWORD lpdwHandle)
{
    if (lpdwHandle != nullptr)
        *lpdwHandle = 0;
    return IsThisModule(lptstrFilename) ? static_cast<DWORD>(sizeof(VersionBlock)) : 0;
}

BOOL GetFileVersionInfo(LPCSTR lptstrFilename, DWORD, DWORD dwLen, LPVOID lpData)
{
    if (lpData == nullptr || dwLen < sizeof(VersionBlock) || !IsThisModule(lptstrFilename))
        return FALSE;
    const VersionBlock block{kVersionMagic, kFixedInfo};
    std::memcpy(lpData, &block, sizeof block);
    return TRUE;
}

BOOL VerQueryValue(LPCVOID pBlock, LPCSTR lpSubBlock, LPVOID* lplpBuffer, UINT* puLen)
{
    if (pBlock == nullptr || lpSubBlock == nullptr || lplpBuffer == nullptr || puLen == nullptr)
        return FALSE;
    DWORD dwMagic = 0;
    std::memcpy(&dwMagic, pBlock, sizeof dwMagic);
    if (dwMagic != kVersionMagic || std::strcmp(lpSubBlock, "\\") != 0)
        return FALSE;
    // The answer points into the caller's block, so it is valid only as long as that block.
    auto* pBytes = static_cast<const unsigned char*>(pBlock);
    *lplpBuffer = const_cast<unsigned char*>(pBytes + offsetof(VersionBlock, info));
    *puLen = static_cast<UINT>(sizeof(VS_FIXEDFILEINFO));
    return TRUE;
}
