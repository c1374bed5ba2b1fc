/*
 * Holds one dlopen handle together with its DS_Entry pointer; either both are set or both are
 * null. Load first releases what was held, a move hands both over and leaves the other object
 * empty, and destruction unloads. CountLoad and CountUnload run once for a handle kept and once
 * for its release.
 */
#include "testdsm/SourceModule.h"

#include "testdsm/DsmState.h"

#include <dlfcn.h>

#include <utility>

CSourceModule::~CSourceModule()
{
    Unload();
}

CSourceModule::CSourceModule(CSourceModule&& other) noexcept
    : m_hModule(std::exchange(other.m_hModule, nullptr)), m_pfnEntry(std::exchange(other.m_pfnEntry, nullptr))
{ }

CSourceModule& CSourceModule::operator=(CSourceModule&& other) noexcept
{
    if (this != &other) {
        Unload();
        m_hModule = std::exchange(other.m_hModule, nullptr);
        m_pfnEntry = std::exchange(other.m_pfnEntry, nullptr);
    }
    return *this;
}

bool CSourceModule::Load(const std::string& strPath)
{
    Unload();
    // RTLD_NOW makes a missing symbol fail here and not in a later call; RTLD_LOCAL keeps one
    // module's symbols from resolving another's.
    void* hModule = dlopen(strPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (hModule == nullptr)
        return false;
    void* pfn = dlsym(hModule, "DS_Entry");
    if (pfn == nullptr) {
        dlclose(hModule);
        return false;
    }
    m_hModule = hModule;
    m_pfnEntry = reinterpret_cast<DSENTRYPROC>(pfn);
    kv::testdsm::CountLoad();
    return true;
}

void CSourceModule::Unload()
{
    if (m_hModule == nullptr)
        return;
    dlclose(m_hModule);
    m_hModule = nullptr;
    m_pfnEntry = nullptr;
    kv::testdsm::CountUnload();
}

TW_UINT16 CSourceModule::Call(pTW_IDENTITY pOrigin, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF pData) const
{
    return m_pfnEntry ? m_pfnEntry(pOrigin, DG, DAT, MSG, pData) : TWRC_FAILURE;
}
