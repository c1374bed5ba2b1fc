// Identifiers of the calling thread and process.
#pragma once

#include "platform/WinTypes.h"

// The kernel's thread identifier (unique on the machine while the thread lives).
DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();
