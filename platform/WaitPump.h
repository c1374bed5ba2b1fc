// The pump of a blocking wait. A thread that blocks on another thread which may itself be
// waiting for this thread's UI work (a message box that a worker shows through the UI thread)
// calls PumpWhileWaiting between slices of its wait. The UI layer installs the pump; without
// one PumpWhileWaiting does nothing.
#pragma once

namespace kv::platform {

using WaitPumpFn = void (*)();

// Installs the pump (null removes it); answers the one it replaces.
WaitPumpFn SetWaitPump(WaitPumpFn fn);

// Handles the calling thread's waiting UI work, if a pump is installed.
void PumpWhileWaiting();

}  // namespace kv::platform
