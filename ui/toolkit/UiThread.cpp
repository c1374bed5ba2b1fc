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

class COwnUiThread {
public:
    // The library's unload ends the thread at the latest.
    ~COwnUiThread() { Stop(); }

    // Starts the thread unless it runs; answers the application object.
    QApplication* Start()
    {
        std::unique_lock lock(m_mutex);
        if (m_pApp != nullptr)
            return m_pApp;
        m_bReady = false;
        m_thread = std::thread([this] { Run(); });
        m_ready.wait(lock, [this] { return m_bReady; });
        // Qt's own globals made while the application object was built are destroyed at
        // exit in the reverse order of their making: ending the thread must come first.
        std::atexit(&StopAtExit);
        return m_pApp;
    }

    void Stop()
    {
        std::thread thread;
        {
            std::lock_guard lock(m_mutex);
            if (!m_thread.joinable())
                return;
            // Windows go first, before anything else can paint them.
            if (m_pApp != nullptr)
                QMetaObject::invokeMethod(m_pApp, [] {
                    DeleteWindows();
                    QCoreApplication::exit(0);
                }, Qt::QueuedConnection);
            thread = std::move(m_thread);
        }
        thread.join();
    }

    QApplication* App()
    {
        std::lock_guard lock(m_mutex);
        return m_pApp;
    }

    bool CanShow() const { return m_bCanShow; }

private:
    static void StopAtExit();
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
    }
    static void DeleteWindows()
    {
        for (QWidget* pWidget : QApplication::topLevelWidgets())
            delete pWidget;
    }

    void Run()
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
        {
            QApplication app(argc, argv.data());
            QApplication::setQuitOnLastWindowClosed(false);
            const QString strPlatform = QGuiApplication::platformName();
            m_bCanShow = bNamed || (strPlatform != "offscreen" && strPlatform != "minimal");
            InstallQtMessageBox();
            MakeQtGlobals();
            {
                std::lock_guard lock(m_mutex);
                m_pApp = &app;
                m_bReady = true;
            }
            m_ready.notify_all();
            QApplication::exec();
            // Windows still open belong to this thread and go before the application object.
            DeleteWindows();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            {
                std::lock_guard lock(m_mutex);
                m_pApp = nullptr;
            }
            RemoveQtMessageBox();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_ready;
    bool m_bReady = false;
    bool m_bCanShow = false;
    QApplication* m_pApp = nullptr;
    std::thread m_thread;
};

COwnUiThread& OwnThread()
{
    static COwnUiThread thread;
    return thread;
}

void COwnUiThread::StopAtExit()
{
    OwnThread().Stop();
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
