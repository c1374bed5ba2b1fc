// Child process for the platform tests: holds, tests and changes named objects and writes
// settings, as another program on the machine would.
#include "platform/NamedEvent.h"
#include "platform/NamedMutex.h"
#include "platform/ProfileFile.h"
#include "platform/Registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void WaitForStdinClosed()
{
    char c;
    while (::read(0, &c, 1) > 0) { }
}

int WaitCode(DWORD dwResult)
{
    switch (dwResult) {
    case WAIT_OBJECT_0: return 0;
    case WAIT_TIMEOUT: return 1;
    case WAIT_ABANDONED: return 2;
    default: return 3;
    }
}

void Say(const char* pszText)
{
    std::printf("%s\n", pszText);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 100;
    const std::string strCommand = argv[1];
    const char* pszName = argv[2];
    if (strCommand == "mutex-hold") {
        // Takes the mutex, says "held", keeps it until standard input closes, then releases it
        // (or dies holding it when killed).
        CNamedMutex mutex;
        if (!mutex.Create(pszName))
            return 3;
        const DWORD dwResult = mutex.Wait(INFINITE);
        Say(dwResult == WAIT_ABANDONED ? "abandoned" : "held");
        WaitForStdinClosed();
        mutex.Release();
        return 0;
    }
    if (strCommand == "mutex-try" && argc >= 4) {
        CNamedMutex mutex;
        if (!mutex.Create(pszName))
            return 3;
        const int nCode = WaitCode(mutex.Wait(static_cast<DWORD>(std::atoi(argv[3]))));
        return nCode;
    }
    if (strCommand == "event-set" || strCommand == "event-reset") {
        CNamedEvent event;
        if (!event.Create(pszName))
            return 3;
        return (strCommand == "event-set" ? event.Set() : event.Reset()) ? 0 : 4;
    }
    if (strCommand == "event-wait" && argc >= 4) {
        CNamedEvent event;
        if (!event.Create(pszName))
            return 3;
        return WaitCode(event.Wait(static_cast<DWORD>(std::atoi(argv[3]))));
    }
    if (strCommand == "event-hold" && argc >= 4) {
        // Opens the event (created with the given state when new), says "ready", then keeps it
        // open until standard input closes.
        CNamedEvent event;
        if (!event.Create(pszName, std::strcmp(argv[3], "set") == 0))
            return 3;
        Say("ready");
        WaitForStdinClosed();
        return 0;
    }
    if (strCommand == "flock-hold") {
        // Holds an exclusive flock on a file, as a hostile program might, until stdin closes.
        const int fd = ::open(pszName, O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0)
            return 3;
        Say("held");
        WaitForStdinClosed();
        return 0;
    }
    if (strCommand == "profile-writes" && argc >= 6) {
        // profile-writes FILE SECTION PREFIX COUNT: keys PREFIX0.. with their index as value.
        const int nCount = std::atoi(argv[5]);
        for (int i = 0; i < nCount; ++i) {
            const std::string strKey = std::string(argv[4]) + std::to_string(i);
            if (!WritePrivateProfileString(argv[3], strKey.c_str(), std::to_string(i).c_str(), pszName))
                return 5;
        }
        return 0;
    }
    if (strCommand == "reg-writes" && argc >= 5) {
        // reg-writes KEYPATH PREFIX COUNT: DWORD values PREFIX0.. under HKEY_CURRENT_USER.
        HKEY hKey = nullptr;
        if (RegCreateKeyEx(HKEY_CURRENT_USER, pszName, 0, nullptr, 0, KEY_WRITE, nullptr, &hKey, nullptr) !=
            ERROR_SUCCESS)
            return 5;
        const int nCount = std::atoi(argv[4]);
        for (int i = 0; i < nCount; ++i) {
            const std::string strName = std::string(argv[3]) + std::to_string(i);
            const DWORD dw = static_cast<DWORD>(i);
            if (RegSetValueEx(hKey, strName.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dw), 4) !=
                ERROR_SUCCESS)
                return 6;
        }
        RegCloseKey(hKey);
        return 0;
    }
    return 100;
}
