#include "ui/toolkit/UiThread.h"

#include "ui/toolkit/MessageBoxQt.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <condition_variable>
#include <dlfcn.h>
#include <unistd.h>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kv::ui {
namespace {

// The platform plugins tried, in order, when the environment names none: a desktop session
// first, then the off-screen platform so that hidden windows still work without a display.
std::string PlatformList()
{
    const char* pszWayland = std::getenv("WAYLAND_DISPLAY");
    std::string strList;
    if (pszWayland != nullptr && *pszWayland != '\0')
        strList = "wayland;";
    return strList + "xcb;offscreen";
}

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
        if (!m_bExitHandler) {
            // Qt's own globals made while the application object was built are destroyed at
            // exit in the reverse order of their making: ending the thread must come first.
            std::atexit(&EndAtExit);
            m_bExitHandler = true;
        }
        return m_pApp;
    }

    // Destroys the application object and its windows; the thread stays.
    void Stop()
    {
        std::unique_lock lock(m_mutex);
        if (m_pApp == nullptr)
            return;
        // Windows go first, before anything else can paint them.
        QMetaObject::invokeMethod(m_pApp, [] {
            DeleteWindows();
            QCoreApplication::exit(0);
        }, Qt::QueuedConnection);
        if (m_thread.get_id() == std::this_thread::get_id())
            return;
        m_changed.wait(lock, [this] { return !m_bRunning; });
    }

    // Ends the thread with the process. An application object still running at that point
    // is not destroyed: Qt's later globals are gone already, so the thread is parked where it
    // stands, touching nothing, until the process ends.
    void End()
    {
        std::unique_lock lock(m_mutex);
        m_bFinished = true;
        if (!m_thread.joinable() || m_thread.get_id() == std::this_thread::get_id())
            return;
        if (m_pApp != nullptr) {
            QMetaObject::invokeMethod(m_pApp, [this] { Park(); }, Qt::QueuedConnection);
            m_changed.wait(lock, [this] { return m_bParked || !m_bRunning; });
            if (m_bParked) {
                m_thread.detach();
                return;
            }
        }
        m_bEnd = true;
        lock.unlock();
        m_changed.notify_all();
        m_thread.join();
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

    [[noreturn]] void Park()
    {
        {
            std::lock_guard lock(m_mutex);
            m_bParked = true;
        }
        m_changed.notify_all();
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
                if (m_bEnd)
                    return;
                m_bWanted = false;
                m_bRunning = true;
            }
            RunApplication();
            {
                std::lock_guard lock(m_mutex);
                m_bRunning = false;
            }
            m_changed.notify_all();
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
        QApplication app(argc, argv.data());
        QApplication::setQuitOnLastWindowClosed(false);
        const QString strPlatform = QGuiApplication::platformName();
        m_bCanShow = bNamed || (strPlatform != "offscreen" && strPlatform != "minimal");
        InstallQtMessageBox();
        MakeQtGlobals();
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
    bool m_bExitHandler = false;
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
    QMetaObject::invokeMethod(pApp, [pTask] { (*pTask)(); }, Qt::QueuedConnection);
    // A call that the UI thread drops on its way out ends in std::future_error here.
    done.get();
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

}  // namespace kv::ui
