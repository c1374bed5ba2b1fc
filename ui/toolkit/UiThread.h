// The user-interface thread: the one thread that owns the Qt application object and every
// window of the source. When the host is itself a Qt Widgets program its application object
// and thread are used; otherwise the source starts a thread of its own at the first need and
// ends it (application object destroyed, thread joined) in ShutdownUiThread.
#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace kv::ui {

// True on the thread that owns the application object (or when there is none yet, never).
bool IsUiThread();

// Whether windows can be made visible: false when no display could be reached and the
// source fell back to an off-screen platform for its hidden windows, or when the host's
// application object cannot carry widgets.
bool CanShowWindows();

// Whether widgets can be created at all (visible or not).
bool HasWidgets();

// Ends the source's own UI thread: every window it still owns is destroyed, then the
// application object, and the thread is joined. Does nothing for a host's application or
// when no thread runs. A later RunOnUiThread starts a new one. Never call it on the UI thread.
void ShutdownUiThread();

// Handles the UI thread's waiting events (paints, clicks, posted messages) and returns: the
// message pump of long work on the UI thread, such as an import's progress callback.
void PumpWaitingMessages();

// Runs fn on the UI thread and waits for its end; exceptions reach the caller.
void RunOnUiThreadVoid(const std::function<void()>& fn);

// Queues fn on the UI thread and returns at once.
void PostToUiThread(std::function<void()> fn);

template <class F>
auto RunOnUiThread(F&& fn) -> std::invoke_result_t<F>
{
    using R = std::invoke_result_t<F>;
    if constexpr (std::is_void_v<R>) {
        RunOnUiThreadVoid(std::function<void()>(std::forward<F>(fn)));
    } else {
        std::optional<R> result;
        RunOnUiThreadVoid([&] { result.emplace(fn()); });
        return std::move(*result);
    }
}

}  // namespace kv::ui
