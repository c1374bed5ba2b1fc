// The SANE entry points under the names SANE's dll backend looks up (sane_korvel_*). Every call
// is kept from throwing into the frontend. The layers below hand their failures back as typed
// errors; a message box anything below might still show goes to the debug log on the calling
// thread, never to the frontend's standard streams.
#include "log/DebugLog.h"
#include "platform/MessageBox.h"
#include "sane/SaneBackend.h"

#include <sane/sane.h>

#include <memory>
#include <new>

#define KV_SANE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The backend between sane_init and sane_exit.
std::unique_ptr<CSaneBackend> g_pBackend;

int LogMessageBox(HWND, const std::string& strText, const std::string&, UINT uType)
{
    DebugLogError("%s %s", "SANE backend:", strText.c_str());
    return kv::platform::CancelMessageBoxButton(uType);
}

// Runs fn with the messages diverted; what escapes it becomes a status.
template <typename Fn>
SANE_Status Guarded(const char* pszCall, Fn&& fn)
{
    try {
        const CMessageBoxDiversion diversion(&LogMessageBox);
        return fn();
    } catch (const std::bad_alloc&) {
        DebugLogError("%s %s: out of memory.", "SANE backend:", pszCall);
        return SANE_STATUS_NO_MEM;
    } catch (const std::exception& e) {
        DebugLogError("%s %s: %s", "SANE backend:", pszCall, e.what());
    }
    return SANE_STATUS_IO_ERROR;
}

CSaneDevice* DeviceOf(SANE_Handle hHandle)
{
    return g_pBackend != nullptr ? g_pBackend->Find(hHandle) : nullptr;
}

}  // namespace

KV_SANE_EXPORT SANE_Status sane_korvel_init(SANE_Int* pnVersion, SANE_Auth_Callback fnAuth)
{
    return Guarded("sane_init", [&] {
        if (pnVersion != nullptr)
            *pnVersion = SANE_VERSION_CODE(SANE_CURRENT_MAJOR, 0, 1);
        if (g_pBackend == nullptr) {
            // The frontend's standard output may carry the image.
            DebugLogCopyToStandardOutput(false);
            DebugLogStartUp();
        }
        g_pBackend = std::make_unique<CSaneBackend>(fnAuth);
        DebugLogMessage("%s sane_init.", "SANE backend:");
        return SANE_STATUS_GOOD;
    });
}

KV_SANE_EXPORT void sane_korvel_exit(void)
{
    Guarded("sane_exit", [] {
        if (g_pBackend == nullptr)
            return SANE_STATUS_GOOD;
        g_pBackend.reset();
        DebugLogMessage("%s sane_exit.", "SANE backend:");
        DebugLogShutDown();
        return SANE_STATUS_GOOD;
    });
}

KV_SANE_EXPORT SANE_Status sane_korvel_get_devices(const SANE_Device*** pppList, SANE_Bool)
{
    if (pppList == nullptr)
        return SANE_STATUS_INVAL;
    return Guarded("sane_get_devices", [&] {
        if (g_pBackend == nullptr)
            return SANE_STATUS_INVAL;
        return g_pBackend->GetDevices(pppList);
    });
}

KV_SANE_EXPORT SANE_Status sane_korvel_open(SANE_String_Const pszName, SANE_Handle* pHandle)
{
    if (pszName == nullptr || pHandle == nullptr)
        return SANE_STATUS_INVAL;
    return Guarded("sane_open", [&] {
        if (g_pBackend == nullptr)
            return SANE_STATUS_INVAL;
        return g_pBackend->Open(pszName, pHandle);
    });
}

KV_SANE_EXPORT void sane_korvel_close(SANE_Handle hHandle)
{
    Guarded("sane_close", [&] {
        if (g_pBackend != nullptr)
            g_pBackend->Close(hHandle);
        return SANE_STATUS_GOOD;
    });
}

KV_SANE_EXPORT const SANE_Option_Descriptor* sane_korvel_get_option_descriptor(SANE_Handle hHandle, SANE_Int nOption)
{
    const CSaneDevice* pDevice = DeviceOf(hHandle);
    return pDevice != nullptr ? pDevice->Descriptor(nOption) : nullptr;
}

KV_SANE_EXPORT SANE_Status sane_korvel_control_option(SANE_Handle hHandle, SANE_Int nOption, SANE_Action action,
                                                      void* pValue, SANE_Int* pInfo)
{
    return Guarded("sane_control_option", [&] {
        CSaneDevice* pDevice = DeviceOf(hHandle);
        if (pDevice == nullptr)
            return SANE_STATUS_INVAL;
        return pDevice->Control(nOption, action, pValue, pInfo);
    });
}

KV_SANE_EXPORT SANE_Status sane_korvel_get_parameters(SANE_Handle hHandle, SANE_Parameters* pParameters)
{
    if (pParameters == nullptr)
        return SANE_STATUS_INVAL;
    return Guarded("sane_get_parameters", [&] {
        CSaneDevice* pDevice = DeviceOf(hHandle);
        if (pDevice == nullptr)
            return SANE_STATUS_INVAL;
        return pDevice->GetParameters(*pParameters);
    });
}

KV_SANE_EXPORT SANE_Status sane_korvel_start(SANE_Handle hHandle)
{
    return Guarded("sane_start", [&] {
        CSaneDevice* pDevice = DeviceOf(hHandle);
        if (pDevice == nullptr)
            return SANE_STATUS_INVAL;
        return pDevice->Start();
    });
}

KV_SANE_EXPORT SANE_Status sane_korvel_read(SANE_Handle hHandle, SANE_Byte* pData, SANE_Int nMax, SANE_Int* pnLength)
{
    if (pnLength != nullptr)
        *pnLength = 0;
    if (pData == nullptr || pnLength == nullptr || nMax < 0)
        return SANE_STATUS_INVAL;
    return Guarded("sane_read", [&] {
        CSaneDevice* pDevice = DeviceOf(hHandle);
        if (pDevice == nullptr)
            return SANE_STATUS_INVAL;
        return pDevice->Read(pData, nMax, *pnLength);
    });
}

// Called from signal handlers too: it looks the handle up without allocating or locking, and
// the device only raises flags and unlinks the staged copy; the next call cleans up.
KV_SANE_EXPORT void sane_korvel_cancel(SANE_Handle hHandle)
{
    try {
        if (CSaneDevice* pDevice = DeviceOf(hHandle))
            pDevice->Cancel();
    } catch (...) {
        // Nothing may leave a cancel: the transfer has ended in any case.
    }
}

// Blocking I/O only.
KV_SANE_EXPORT SANE_Status sane_korvel_set_io_mode(SANE_Handle hHandle, SANE_Bool bNonBlocking)
{
    if (DeviceOf(hHandle) == nullptr)
        return SANE_STATUS_INVAL;
    return bNonBlocking == SANE_FALSE ? SANE_STATUS_GOOD : SANE_STATUS_UNSUPPORTED;
}

KV_SANE_EXPORT SANE_Status sane_korvel_get_select_fd(SANE_Handle hHandle, SANE_Int*)
{
    if (DeviceOf(hHandle) == nullptr)
        return SANE_STATUS_INVAL;
    return SANE_STATUS_UNSUPPORTED;
}
