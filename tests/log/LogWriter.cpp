// Child process for the log tests: loads the log configuration like the data source does and
// writes numbered lines, or holds the log's lock, or sets the restricted-mode event, or
// writes before any start-up.
#include "log/DebugLog.h"
#include "platform/NamedEvent.h"
#include "platform/NamedMutex.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 100;
    const std::string strCommand = argv[1];
    if (strCommand == "write" && argc >= 4) {
        // write TAG COUNT: start-up, COUNT ERR lines "TAG n" padded to a fixed width, shut-down.
        DebugLogStartUp("Dec 13 2002", "11:09:44");
        const int nCount = std::atoi(argv[3]);
        for (int i = 0; i < nCount; ++i)
            DebugLogError("%s %06d %s", argv[2], i, "................................................");
        DebugLogShutDown();
        return 0;
    }
    if (strCommand == "early") {
        // A fresh process before start-up: reports the mode and tries every level; only the
        // two report lines may reach the output.
        std::printf("mode %u\n", static_cast<unsigned>(DebugLogMode()));
        DebugLogError("too early");
        DebugLogMessage("too early");
        DebugLogVerbose("too early");
        std::printf("done\n");
        std::fflush(stdout);
        return 0;
    }
    if (strCommand == "restrict" && argc >= 3) {
        // restrict on|off: sets or clears the restricted-mode event.
        CNamedEvent event;
        if (!event.Create(DEBUGLOG_RESTRICTED_EVENT))
            return 3;
        return (std::string(argv[2]) == "on" ? event.Set() : event.Reset()) ? 0 : 4;
    }
    if (strCommand == "hold-lock") {
        // Takes the log's lock, says so and waits to be killed.
        CNamedMutex mutex;
        if (!mutex.Create((std::string(DEBUGLOG_MUTEX_PREFIX) + DEBUGLOG_FILE).c_str()) ||
            mutex.Wait(INFINITE) != WAIT_OBJECT_0)
            return 3;
        std::printf("held\n");
        std::fflush(stdout);
        char c;
        while (::read(0, &c, 1) > 0) { }
        return 0;
    }
    return 100;
}
