// The system's debugger output (OutputDebugString). This platform has no debugger channel, so
// the text goes nowhere unless a handler is installed (a tool or test that wants to see it).
#pragma once

#include "platform/WinTypes.h"

#include <functional>
#include <string>

void OutputDebugString(LPCSTR lpOutputString);

namespace kv::platform {
using DebugOutputHandler = std::function<void(const std::string& strText)>;
// Installs the receiver of OutputDebugString (empty: discard); answers the one it replaces.
DebugOutputHandler SetDebugOutputHandler(DebugOutputHandler handler);
}  // namespace kv::platform
