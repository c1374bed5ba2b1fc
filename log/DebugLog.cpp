#include "log/DebugLog.h"

void DebugLogStartUp(const char*, const char*) {}
void DebugLogShutDown() {}
void DebugLogOpen(const char*) {}
void DebugLogError(const char*, ...) {}
void DebugLogMessage(const char*, ...) {}
void DebugLogVerbose(const char*, ...) {}
void DebugLogWriteLine(const char*, const char*) {}
