// The user-interface thread: the one thread that owns the Qt application object and every
// window of the source. When the host is itself a Qt Widgets program its application object
// and thread are used; otherwise the source starts a thread of its own at the first need,
// makes its application object there, and destroys that object (with every window) in
// ShutdownUiThread. The thread itself stays for the next session and ends with the process:
// Qt accepts only one GUI thread per process, so the module is made resident once it has
// started one.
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

// Destroys the source's own application object after every window it still owns; the
// thread waits for the next start. Does nothing for a host's application or when none runs.
// A later RunOnUiThread makes a new application object on the same thread. On the UI
// thread itself it only asks for the end (the object goes once the call returns).
void ShutdownUiThread();

// Handles the UI thread's waiting events (paints, clicks, posted messages) and returns: the
// message pump of long work on the UI thread, such as an import's progress callback.
void PumpWaitingMessages();

// Runs fn on the UI thread and waits for its end; exceptions reach the caller.
void RunOnUiThreadVoid(const std::function<void()>& fn);

// Like RunOnUiThreadVoid once an application object exists (the source's own or the host's);
// before that, runs fn on the caller's thread, one call at a time, and starts nothing.
void RunOnUiThreadIfStartedVoid(const std::function<void()>& fn);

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

template <class F>
auto RunOnUiThreadIfStarted(F&& fn) -> std::invoke_result_t<F>
{
    using R = std::invoke_result_t<F>;
    if constexpr (std::is_void_v<R>) {
        RunOnUiThreadIfStartedVoid(std::function<void()>(std::forward<F>(fn)));
    } else {
        std::optional<R> result;
        RunOnUiThreadIfStartedVoid([&] { result.emplace(fn()); });
        return std::move(*result);
    }
}

}  // namespace kv::ui
