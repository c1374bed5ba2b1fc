// An open registry key that closes itself.
#pragma once

#include "platform/Registry.h"

namespace kv::settings {

class CRegKey {
public:
    CRegKey() = default;
    ~CRegKey()
    {
        if (m_hKey != nullptr)
            RegCloseKey(m_hKey);
    }
    CRegKey(const CRegKey&) = delete;
    CRegKey& operator=(const CRegKey&) = delete;

    PHKEY Receive() { return &m_hKey; }
    HKEY Get() const { return m_hKey; }

private:
    HKEY m_hKey = nullptr;
};

}  // namespace kv::settings
