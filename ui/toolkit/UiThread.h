// The user-interface thread: the one thread that owns the Qt application object and every
// window of the source. When the host is itself a Qt Widgets program its application object
// and thread are used; otherwise the source starts a thread of its own at the first need,
// makes its application object there, and destroys that object (with every window) in
// ShutdownUiThread. The thread itself stays for the next session and ends with the process:
// Qt accepts only one GUI thread per process, so the module is made resident once it has
// started one.
//
// The process may end at any moment (the host calls exit() while a window is open). The
// source's exit handler runs before Qt's own: on the UI thread it runs the front end's
// handler (SetExitHandler: the open session is abandoned there), destroys every window and
// the application object, and the thread then idles until the process ends (Qt's plugins made
// on it still refer to its per-thread data); nothing of Qt is destroyed on another thread. Only a UI thread that is inside the source's own work at that moment is parked
// instead, and EndedForExit() then tells the front end to touch none of the toolkit's
// objects any more.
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

// Whether a modal window can wait for a user's answer: false when no window can be shown
// and on the off-screen platforms, where nobody sees it. Modal dialogs and message boxes
// then answer at once as if the user cancelled. Tests whose automation answers the
// off-screen windows say so with SetOffscreenWindowsAnswered(true).
bool CanAskUser();
void SetOffscreenWindowsAnswered(bool bAnswered);

// Marks the source's own work on the UI thread (a triplet being carried out, a window's
// handler) for its scope. Calls that the queue delivers while work is marked run inside it
// (through a pump or a modal loop); IsInSourceWork() lets them see that.
class CSourceWork {
public:
    CSourceWork();
    ~CSourceWork();
    CSourceWork(const CSourceWork&) = delete;
    CSourceWork& operator=(const CSourceWork&) = delete;
};
bool IsInSourceWork();

// Once an application object exists, runs fn on the UI thread and waits, but never inside
// the source's own work: a call that the queue delivers in the middle of it (through a pump
// or a modal loop) first runs fnArrivedDuringWork there (may be empty: to ask the work to
// end) and then waits until the work has unwound. On the UI thread itself, and before any
// application object exists, fn runs at once.
void RunOutsideSourceWorkVoid(const std::function<void()>& fn, const std::function<void()>& fnArrivedDuringWork);

// Ends every modal dialog and message box that is open as if the user cancelled it.
void CancelModalWindows();

// The front end's handler at the process' exit, run on the UI thread before its windows and
// application object go (an empty one removes it).
void SetExitHandler(std::function<void()> fn);
// True once the process' exit has ended (or parked) the source's UI thread.
bool EndedForExit();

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
// Like PostToUiThread once an application object exists; before that, runs fn now on the
// caller's thread and starts nothing.
void PostToUiThreadIfStarted(std::function<void()> fn);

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
