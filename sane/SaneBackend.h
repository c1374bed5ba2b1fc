// The backend between sane_init and sane_exit: the authorization callback, the device list
// handed to the frontend, and the open devices. The entry points hold the one instance.
#pragma once

#include "sane/SaneDevice.h"

#include <sane/sane.h>

#include <memory>
#include <string>
#include <vector>

class CSaneBackend {
public:
    explicit CSaneBackend(SANE_Auth_Callback fnAuth) : m_fnAuth(fnAuth) { }
    ~CSaneBackend();
    CSaneBackend(const CSaneBackend&) = delete;
    CSaneBackend& operator=(const CSaneBackend&) = delete;

    // The list stays valid until the next call or sane_exit.
    SANE_Status GetDevices(const SANE_Device*** pppList);
    SANE_Status Open(const char* pszName, SANE_Handle* pHandle);
    void Close(SANE_Handle hHandle);
    // The open device of a handle; null for anything else.
    CSaneDevice* Find(SANE_Handle hHandle) const;

private:
    struct CListedDevice {
        std::string m_strName;
        SANE_Device m_device{};
    };

    SANE_Auth_Callback m_fnAuth;
    std::vector<std::unique_ptr<CListedDevice>> m_listed;
    std::vector<const SANE_Device*> m_apList;
    std::vector<std::unique_ptr<CSaneDevice>> m_open;
};
