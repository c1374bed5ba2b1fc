/*
 * Answers identifiers of the calling thread and process straight from Linux.
 */
#include "platform/Thread.h"

#include <sys/syscall.h>
#include <unistd.h>

DWORD GetCurrentThreadId()
{
    return static_cast<DWORD>(syscall(SYS_gettid));
}

DWORD GetCurrentProcessId()
{
    return static_cast<DWORD>(getpid());
}
