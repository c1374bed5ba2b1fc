// A host that is itself a Qt program: the source uses the host's application object and
// thread; calls from other threads are carried to it, calls on it run directly.
#include "ui/toolkit/UiThread.h"

#include <QApplication>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <thread>

namespace {

TEST(HostQtTest, UsesTheHostsApplicationAndThread)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int argc = 1;
    char szName[] = "host";
    char* argv[] = {szName, nullptr};
    QApplication app(argc, argv);
    const std::thread::id host = std::this_thread::get_id();
    EXPECT_TRUE(kv::ui::IsUiThread());
    EXPECT_EQ(kv::ui::RunOnUiThread([] { return std::this_thread::get_id(); }), host);
    std::thread::id seen;
    QCoreApplication* pSeenApp = nullptr;
    auto worker = std::async(std::launch::async, [&] {
        seen = kv::ui::RunOnUiThread([] { return std::this_thread::get_id(); });
        pSeenApp = kv::ui::RunOnUiThread([] { return QCoreApplication::instance(); });
        QMetaObject::invokeMethod(
            &app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    });
    QApplication::exec();
    worker.get();
    EXPECT_EQ(seen, host);
    EXPECT_EQ(pSeenApp, &app);
    EXPECT_TRUE(kv::ui::CanShowWindows());
    // The host's application object is the host's to end.
    kv::ui::ShutdownUiThread();
    EXPECT_EQ(QCoreApplication::instance(), &app);
}

}  // namespace
