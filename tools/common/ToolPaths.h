// Where the tools find the Data Source Manager and the data source. Run from the build tree:
// the built source and the built test DSM. Installed (the installed source lies where the
// install puts it, relative to the program): the installed source and, unless the command
// line names a manager, the system's real DSM when it has one, else the test DSM installed in
// the private library folder (never under the real manager's name).
#pragma once

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace kv::tools {

// The folder of the running program, or "" when it cannot be told.
inline std::string ProgramFolder()
{
    char szPath[4096];
    const ssize_t n = ::readlink("/proc/self/exe", szPath, sizeof szPath - 1);
    if (n <= 0)
        return "";
    const std::string strPath(szPath, static_cast<std::size_t>(n));
    const std::string::size_type nSlash = strPath.find_last_of('/');
    return nSlash == std::string::npos ? "" : strPath.substr(0, nSlash);
}

// The path without "." and ".." parts and links, or "" when it names nothing.
inline std::string Canonical(const std::string& strPath)
{
    char* pszReal = ::realpath(strPath.c_str(), nullptr);
    if (pszReal == nullptr)
        return "";
    std::string strReal = pszReal;
    std::free(pszReal);
    return strReal;
}

inline bool IsRegularFile(const std::string& strPath)
{
    struct stat st { };
    return ::stat(strPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The installed source beside this installed program, or "" when the program runs elsewhere.
inline std::string InstalledSourcePath()
{
    const std::string strFolder = ProgramFolder();
    if (strFolder.empty())
        return "";
    const std::string strSource = Canonical(strFolder + "/" + KV_INSTALLED_SOURCE_RELPATH);
    return !strSource.empty() && IsRegularFile(strSource) ? strSource : "";
}

inline std::string DefaultSourcePath()
{
    const std::string strInstalled = InstalledSourcePath();
    return strInstalled.empty() ? std::string(KV_BUILT_SOURCE_PATH) : strInstalled;
}

// The real Linux DSM, when the system has one that loads.
inline bool HasRealDsm()
{
    void* h = ::dlopen(KV_REAL_DSM_NAME, RTLD_NOW | RTLD_LOCAL);
    if (h == nullptr)
        return false;
    ::dlclose(h);
    return true;
}

inline std::string DefaultDsmPath()
{
    if (InstalledSourcePath().empty())
        return KV_BUILT_DSM_PATH;
    if (HasRealDsm())
        return KV_REAL_DSM_NAME;
    const std::string strTestDsm = Canonical(ProgramFolder() + "/" + KV_INSTALLED_TESTDSM_RELPATH);
    return strTestDsm.empty() ? ProgramFolder() + "/" + KV_INSTALLED_TESTDSM_RELPATH : strTestDsm;
}

}  // namespace kv::tools
