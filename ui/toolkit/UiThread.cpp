#include "ui/toolkit/UiThread.h"

#include "log/DebugLog.h"
#include "ui/toolkit/MessageBoxQt.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QWidget>
#include <dlfcn.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kv::ui {
namespace {

bool IsSet(const char* pszName)
{
    const char* pszValue = std::getenv(pszName);
    return pszValue != nullptr && *pszValue != '\0';
}

// The platform plugins tried, in order, when the environment names none: a desktop session
// first, then the off-screen platform so that hidden windows still work without a display.
// With no display named at all the off-screen platform is the only one: asking xcb first
// would only make Qt print that it cannot connect.
std::string PlatformList()
{
    if (!IsSet("DISPLAY") && !IsSet("WAYLAND_DISPLAY"))
        return "offscreen";
    std::string strList;
    if (IsSet("WAYLAND_DISPLAY"))
        strList = "wayland;";
    return strList + "xcb;offscreen";
}

bool IsOffscreenPlatform(const QString& strPlatform)
{
    return strPlatform == "offscreen" || strPlatform == "minimal";
}

// Qt's own diagnostics while the source's application object runs: they go to the debug
// log, never to the host's standard streams.
void QtMessageToLog(QtMsgType eType, const QMessageLogContext&, const QString& strMessage)
{
    const QByteArray text = strMessage.toUtf8();
    switch (eType) {
    case QtDebugMsg: DebugLogVerbose("Qt: %s", text.constData()); break;
    case QtInfoMsg: DebugLogMessage("Qt: %s", text.constData()); break;
    default: DebugLogError("Qt: %s", text.constData()); break;
    }
}

// How long the process' exit waits for the UI thread to end itself.
constexpr auto kExitWait = std::chrono::seconds(5);

// Depth of the source's own work on the UI thread (a triplet, a window's handler): a call
// that arrives through the queue while it is above zero runs inside that work.
thread_local int t_nWorkDepth = 0;
// Calls that reached the UI thread in the middle of that work, queued again once it unwound.
// Only the UI thread uses the list. (Not a thread_local object: one with a destructor would
// keep this module from unloading while the thread lives.)
std::vector<std::function<void()>>& AfterWork()
{
    static std::vector<std::function<void()>> afterWork;
    return afterWork;
}

std::mutex& ExitHandlerMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::function<void()>& ExitHandler()
{
    static std::function<void()> fn;
    return fn;
}

std::atomic<bool> g_bOffscreenAnswered{false};
std::atomic<bool> g_bEndedForExit{false};

bool PlatformNamedByEnvironment()
{
    const char* pszPlatform = std::getenv("QT_QPA_PLATFORM");
    return pszPlatform != nullptr && *pszPlatform != '\0';
}

// Keeps this module loaded for the rest of the process. Qt fixes its main thread at its
// first use and is itself never unloaded, so a GUI thread started later by a reloaded copy
// of this module would run without working timers: the one UI thread has to live as long as
// the process, and with it the code it runs.
void MakeModuleResident()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&MakeModuleResident), &info) == 0 || info.dli_fname == nullptr)
        return;
    // The handle is kept on purpose: the module stays.
    (void)dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

// A call handed to the UI thread and waited for crosses cores twice: the UI thread wakes to
// run it, the caller wakes for its end. Waking a thread that sleeps on another core costs
// tens of microseconds, more than most calls take (a memory transfer's block, a status), so
// both sides spin for a moment before they sleep: the caller for the call's end, the
// source's own UI thread, after such a call, for the caller's next one. Work that takes
// longer is waited for asleep as before, and a thread allowed only one CPU never spins;
// nothing runs anywhere else or in another order.
constexpr auto kHandOffSpin = std::chrono::microseconds(100);

// Calls that other threads have queued on the UI thread, wait for and that have not started.
std::atomic<int> g_nWaitedCallsPending{0};
// When the UI thread last ended such a call (steady clock ticks).
std::atomic<std::chrono::steady_clock::rep> g_nLastWaitedCallEnd{0};

// Counts a queued call as pending until it starts, or until it is dropped unrun (the UI
// thread ending its application object).
class CPendingCall {
public:
    CPendingCall() { g_nWaitedCallsPending.fetch_add(1, std::memory_order_relaxed); }
    ~CPendingCall() { Started(); }
    CPendingCall(const CPendingCall&) = delete;
    CPendingCall& operator=(const CPendingCall&) = delete;
    void Started()
    {
        if (m_bPending.exchange(false, std::memory_order_relaxed))
            g_nWaitedCallsPending.fetch_sub(1, std::memory_order_relaxed);
    }

private:
    std::atomic<bool> m_bPending{true};
};

// Spinning helps only when the other thread can run meanwhile: with one CPU allowed it would
// only keep that thread from running.
bool MayRunOnOtherCpus()
{
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    return ::sched_getaffinity(0, sizeof cpus, &cpus) == 0 && CPU_COUNT(&cpus) > 1;
}

void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// Queues a call that the caller then waits for (WaitForUiThread).
void QueueWaitedCall(QCoreApplication* pApp, std::function<void()> fn)
{
    QMetaObject::invokeMethod(
        pApp,
        [fn = std::move(fn), pPending = std::make_shared<CPendingCall>()] {
        pPending->Started();
        fn();
        g_nLastWaitedCallEnd.store(std::chrono::steady_clock::now().time_since_epoch().count(),
                                   std::memory_order_relaxed);
        },
        Qt::QueuedConnection);
}

// The end of a queued call: its result, or its exception. A call that the UI thread drops on
// its way out ends in std::future_error.
void WaitForUiThread(std::future<void>& done)
{
    if (MayRunOnOtherCpus()) {
        const auto tSpinEnd = std::chrono::steady_clock::now() + kHandOffSpin;
        while (done.wait_for(std::chrono::seconds(0)) != std::future_status::ready &&
               std::chrono::steady_clock::now() < tSpinEnd)
            CpuRelax();
    }
    done.get();
}

// On the source's own UI thread each time its event loop may sleep: shortly after the end of
// a waited-for call, and while no other is queued, spins until one is or the moment has
// passed. The loop then goes on as ever (it finds the queued call at once instead of
// sleeping and being woken for it).
void SpinBeforeSleeping()
{
    const auto tSpinEnd = std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(
                              g_nLastWaitedCallEnd.load(std::memory_order_relaxed))) +
        kHandOffSpin;
    if (std::chrono::steady_clock::now() >= tSpinEnd || !MayRunOnOtherCpus())
        return;
    while (g_nWaitedCallsPending.load(std::memory_order_relaxed) == 0 && std::chrono::steady_clock::now() < tSpinEnd)
        CpuRelax();
}

// The source's own UI thread. It lives from the first need to the end of the process (or
// of the module's life); each start makes an application object on it, each stop destroys
// that object and every window of it, and the thread waits for the next start.
class COwnUiThread {
public:
    ~COwnUiThread() { End(); }

    // Makes the application object unless it exists; answers it.
    QApplication* Start()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_pApp != nullptr || !m_bRunning; });
        // Once the process is ending no new application object is made.
        if (m_pApp != nullptr || m_bFinished)
            return m_pApp;
        if (!m_thread.joinable()) {
            m_bEnd = false;
            m_thread = std::thread([this] { Loop(); });
            MakeModuleResident();
        }
        m_bWanted = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_pApp != nullptr; });
        // Qt's own globals made while the application object was built are destroyed at exit
        // in the reverse order of their making: ending the thread must come first. Each new
        // application object registers again, so the handler stays after Qt's newer globals;
        // it does its work once.
        std::atexit(&EndAtExit);
        return m_pApp;
    }

    // Destroys the application object and its windows; the thread stays.
    void Stop()
    {
        std::unique_lock lock(m_mutex);
        if (m_pApp == nullptr)
            return;
        // Windows go first, before anything else can paint them.
        QMetaObject::invokeMethod(
            m_pApp,
            [] {
            DeleteWindows();
            QCoreApplication::exit(0);
            },
            Qt::QueuedConnection);
        if (m_thread.get_id() == std::this_thread::get_id())
            return;
        m_changed.wait(lock, [this] { return !m_bRunning; });
    }

    // Ends the thread with the process, before Qt's exit handlers run. The UI thread ends
    // itself: the front end's exit handler (which abandons an open session), every window,
    // then the application object, all destroyed where they live; the thread then idles.
    // A UI thread that is inside the source's own work (an import pumping its queue, a modal
    // loop) or that does not answer in time cannot unwind that work: it is parked where it
    // stands, touching nothing, until the process ends, and EndedForExit() tells the rest
    // of the source to leave the toolkit's objects alone.
    void End()
    {
        std::unique_lock lock(m_mutex);
        if (m_bFinished)
            return;
        m_bFinished = true;
        if (!m_thread.joinable() || m_thread.get_id() == std::this_thread::get_id())
            return;
        if (m_pApp != nullptr) {
            QMetaObject::invokeMethod(
                m_pApp, [this] { EndForExit(); }, Qt::QueuedConnection);
            const bool bEnded = m_changed.wait_for(lock, kExitWait, [this] { return m_bParked || !m_bRunning; });
            if (!bEnded || m_bParked) {
                g_bEndedForExit = true;
                m_thread.detach();
                return;
            }
        }
        // The thread itself stays, idle, until the process ends: Qt's objects made on it (its
        // plugins) still refer to the thread's own data, which would go with the thread. One
        // that waits for the next start leaves that wait first (the wait's objects go at exit).
        if (!m_bRunning) {
            m_bEnd = true;
            m_changed.notify_all();
            m_changed.wait_for(lock, kExitWait, [this] { return m_bParked; });
        }
        g_bEndedForExit = true;
        m_thread.detach();
    }

    QApplication* App()
    {
        std::lock_guard lock(m_mutex);
        return m_pApp;
    }

    bool CanShow() const { return m_bCanShow; }

private:
    static void EndAtExit();

    // Qt makes some of its globals at the first paint; making them now, before the exit
    // handler is registered, has them destroyed only after this thread has ended.
    static void MakeQtGlobals()
    {
        QWidget probe;
        probe.resize(64, 32);
        QLabel label(QStringLiteral("Ag&"), &probe);
        QPushButton button(QStringLiteral("OK"), &probe);
        QLineEdit edit(&probe);
        button.move(0, 16);
        (void)probe.grab();
        // A native window, made and destroyed.
        (void)probe.winId();
    }

    // On the UI thread at the process' exit.
    void EndForExit()
    {
        if (t_nWorkDepth > 0)
            Park();
        std::function<void()> fnExit;
        {
            std::lock_guard lock(ExitHandlerMutex());
            fnExit = ExitHandler();
        }
        if (fnExit) {
            try {
                fnExit();
            } catch (...) {
                // The process ends all the same.
            }
        }
        DeleteWindows();
        QCoreApplication::exit(0);
    }

    // Told under the lock, so that the waiting exit cannot go on (and the process end the
    // lock and the condition) before the telling is over.
    [[noreturn]] void Park()
    {
        {
            std::lock_guard lock(m_mutex);
            m_bParked = true;
            m_changed.notify_all();
        }
        for (;;)
            ::pause();
    }

    static void DeleteWindows()
    {
        for (QWidget* pWidget : QApplication::topLevelWidgets())
            delete pWidget;
    }

    void Loop()
    {
        for (;;) {
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [this] { return m_bWanted || m_bEnd; });
                if (m_bEnd) {
                    lock.unlock();
                    Park();
                }
                m_bWanted = false;
                m_bRunning = true;
            }
            RunApplication();
            bool bFinished = false;
            {
                std::lock_guard lock(m_mutex);
                m_bRunning = false;
                bFinished = m_bFinished;
                m_changed.notify_all();
            }
            // Ended for the process' exit: idle, holding nothing, until the process ends.
            if (bFinished)
                for (;;)
                    ::pause();
        }
    }

    void RunApplication()
    {
        // QApplication keeps references to argc and argv and removes the options it reads.
        std::string strName = "kv7020k";
        std::string strOption = "-platform";
        std::string strPlatforms = PlatformList();
        const bool bNamed = PlatformNamedByEnvironment();
        std::vector<char*> argv{strName.data()};
        if (!bNamed) {
            argv.push_back(strOption.data());
            argv.push_back(strPlatforms.data());
        }
        argv.push_back(nullptr);
        int argc = static_cast<int>(argv.size()) - 1;
        // Messages of this application object's life go to the log; later ones (at the
        // process' exit) reach the host as before.
        const QtMessageHandler previousHandler = qInstallMessageHandler(&QtMessageToLog);
        const struct RestoreHandler {
            QtMessageHandler previous;
            ~RestoreHandler() { qInstallMessageHandler(previous); }
        } restore{previousHandler};
        QApplication app(argc, argv.data());
        QApplication::setQuitOnLastWindowClosed(false);
        const QString strPlatform = QGuiApplication::platformName();
        m_bCanShow = bNamed || !IsOffscreenPlatform(strPlatform);
        InstallQtMessageBox();
        MakeQtGlobals();
        QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &app,
                         &SpinBeforeSleeping, Qt::DirectConnection);
        {
            std::lock_guard lock(m_mutex);
            m_pApp = &app;
        }
        m_changed.notify_all();
        QApplication::exec();
        {
            std::lock_guard lock(m_mutex);
            m_pApp = nullptr;
        }
        // Windows still open belong to this thread and go before the application object.
        DeleteWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        RemoveQtMessageBox();
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_bWanted = false;
    bool m_bRunning = false;
    bool m_bEnd = false;
    bool m_bCanShow = false;
    bool m_bParked = false;
    bool m_bFinished = false;
    QApplication* m_pApp = nullptr;
    std::thread m_thread;
};

COwnUiThread& OwnThread()
{
    static COwnUiThread thread;
    return thread;
}

void COwnUiThread::EndAtExit()
{
    OwnThread().End();
}

// The application object of the UI thread, starting ours when the host has none. Null when
// the host's application object cannot carry widgets.
QCoreApplication* Application()
{
    if (QApplication* pOwn = OwnThread().App())
        return pOwn;
    if (QCoreApplication* pHost = QCoreApplication::instance()) {
        if (qobject_cast<QApplication*>(pHost) != nullptr)
            InstallQtMessageBox();
        return pHost;
    }
    return OwnThread().Start();
}

// Without widgets the work still runs one call at a time, on the caller's thread.
std::recursive_mutex& SerialLock()
{
    static std::recursive_mutex mutex;
    return mutex;
}

}  // namespace

bool IsUiThread()
{
    QCoreApplication* pApp = QCoreApplication::instance();
    return pApp != nullptr && QThread::currentThread() == pApp->thread();
}

bool HasWidgets()
{
    return qobject_cast<QApplication*>(Application()) != nullptr;
}

bool CanShowWindows()
{
    QCoreApplication* pApp = Application();
    if (qobject_cast<QApplication*>(pApp) == nullptr)
        return false;
    if (pApp == OwnThread().App())
        return OwnThread().CanShow();
    return true;
}

bool CanAskUser()
{
    if (!CanShowWindows())
        return false;
    return g_bOffscreenAnswered.load() || !IsOffscreenPlatform(QGuiApplication::platformName());
}

void SetOffscreenWindowsAnswered(bool bAnswered)
{
    g_bOffscreenAnswered = bAnswered;
}

CSourceWork::CSourceWork()
{
    ++t_nWorkDepth;
}

CSourceWork::~CSourceWork()
{
    if (--t_nWorkDepth > 0 || !IsUiThread() || AfterWork().empty())
        return;
    // Queued, not run here: the frames that called the work (Qt's own, for a click) are
    // still on the stack.
    std::vector<std::function<void()>> afterWork = std::move(AfterWork());
    AfterWork().clear();
    if (QCoreApplication* pApp = QCoreApplication::instance()) {
        for (std::function<void()>& fn : afterWork)
            QueueWaitedCall(pApp, std::move(fn));
    }
}

void CancelModalWindows()
{
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        return;
    for (QWidget* pWidget : QApplication::topLevelWidgets()) {
        if (auto* pDialog = qobject_cast<QDialog*>(pWidget);
            pDialog != nullptr && pDialog->isVisible() && pDialog->isModal())
            pDialog->reject();
    }
}

bool IsInSourceWork()
{
    return t_nWorkDepth > 0;
}

void SetExitHandler(std::function<void()> fn)
{
    std::lock_guard lock(ExitHandlerMutex());
    ExitHandler() = std::move(fn);
}

bool EndedForExit()
{
    return g_bEndedForExit.load();
}

void PumpWaitingMessages()
{
    if (IsUiThread())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void ShutdownUiThread()
{
    OwnThread().Stop();
}

void RunOnUiThreadVoid(const std::function<void()>& fn)
{
    QCoreApplication* pApp = Application();
    if (pApp == nullptr || qobject_cast<QApplication*>(pApp) == nullptr) {
        std::lock_guard lock(SerialLock());
        fn();
        return;
    }
    if (QThread::currentThread() == pApp->thread()) {
        fn();
        return;
    }
    auto pTask = std::make_shared<std::packaged_task<void()>>(fn);
    std::future<void> done = pTask->get_future();
    QueueWaitedCall(pApp, [pTask] { (*pTask)(); });
    WaitForUiThread(done);
}

void RunOutsideSourceWorkVoid(const std::function<void()>& fn, const std::function<void()>& fnArrivedDuringWork)
{
    QCoreApplication* pApp = OwnThread().App();
    if (pApp == nullptr)
        pApp = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (pApp == nullptr) {
        std::lock_guard lock(SerialLock());
        fn();
        return;
    }
    if (QThread::currentThread() == pApp->thread()) {
        fn();
        return;
    }
    auto pTask = std::make_shared<std::packaged_task<void()>>(fn);
    std::future<void> done = pTask->get_future();
    auto pRun = std::make_shared<std::function<void()>>();
    const std::weak_ptr<std::function<void()>> self = pRun;
    auto pAsked = std::make_shared<bool>(false);
    *pRun = [pTask, fnArrivedDuringWork, self, pAsked] {
        if (t_nWorkDepth > 0) {
            if (!*pAsked && fnArrivedDuringWork) {
                *pAsked = true;
                fnArrivedDuringWork();
            }
            if (const std::shared_ptr<std::function<void()>> pSelf = self.lock())
                AfterWork().push_back([pSelf] { (*pSelf)(); });
            return;
        }
        (*pTask)();
    };
    QueueWaitedCall(pApp, [pRun] { (*pRun)(); });
    WaitForUiThread(done);
}

void RunOnUiThreadIfStartedVoid(const std::function<void()>& fn)
{
    if (OwnThread().App() == nullptr && qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        std::lock_guard lock(SerialLock());
        fn();
        return;
    }
    RunOnUiThreadVoid(fn);
}

void PostToUiThread(std::function<void()> fn)
{
    QCoreApplication* pApp = Application();
    if (pApp == nullptr || qobject_cast<QApplication*>(pApp) == nullptr) {
        std::lock_guard lock(SerialLock());
        fn();
        return;
    }
    QMetaObject::invokeMethod(pApp, std::move(fn), Qt::QueuedConnection);
}

void PostToUiThreadIfStarted(std::function<void()> fn)
{
    if (OwnThread().App() == nullptr && qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        std::lock_guard lock(SerialLock());
        fn();
        return;
    }
    PostToUiThread(std::move(fn));
}

}  // namespace kv::ui
