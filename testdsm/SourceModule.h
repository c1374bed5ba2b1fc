// A data source module loaded with dlopen, unloaded when the object goes.
#pragma once

#include "protocol/TwainTypes.h"

#include <string>

class CSourceModule {
public:
    CSourceModule() = default;
    ~CSourceModule();
    CSourceModule(CSourceModule&& other) noexcept;
    CSourceModule& operator=(CSourceModule&& other) noexcept;
    CSourceModule(const CSourceModule&) = delete;
    CSourceModule& operator=(const CSourceModule&) = delete;

    // Loads the module and finds its DS_Entry; false (nothing held) when either fails.
    bool Load(const std::string& strPath);
    void Unload();
    TW_UINT16 Call(pTW_IDENTITY pOrigin, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF pData) const;

private:
    void* m_hModule = nullptr;
    DSENTRYPROC m_pfnEntry = nullptr;
};
