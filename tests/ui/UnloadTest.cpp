// A module with the UI toolkit inside is loaded, opens a window and is unloaded several
// times in one process. Once it has started its UI thread the module stays resident: every
// later load finds the same thread, with working timers, and no thread is added.
#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

int ThreadCount()
{
    int nCount = 0;
    if (DIR* pDir = opendir("/proc/self/task")) {
        while (dirent* pEntry = readdir(pDir))
            nCount += pEntry->d_name[0] != '.' ? 1 : 0;
        closedir(pDir);
    }
    return nCount;
}

struct UnloadCase {
    const char* pszName;
    bool bCloseFirst;  // the session is closed (UI thread ended) before the unload
};

const UnloadCase kCases[] = {{"closed, then unloaded", true}, {"unloaded with the window open", false}};

TEST(UnloadTest, LoadUseAndUnloadSeveralTimes)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int nThreadsAfterFirst = -1;
    for (const UnloadCase& c : kCases) {
        SCOPED_TRACE(c.pszName);
        for (int i = 0; i < 3; ++i) {
            void* pModule = dlopen(KV_UI_UNLOAD_MODULE, RTLD_NOW | RTLD_LOCAL);
            ASSERT_NE(pModule, nullptr) << dlerror();
            auto pfnOpen = reinterpret_cast<int (*)()>(dlsym(pModule, "KvOpenWindow"));
            auto pfnClose = reinterpret_cast<void (*)()>(dlsym(pModule, "KvCloseSession"));
            ASSERT_NE(pfnOpen, nullptr);
            ASSERT_NE(pfnClose, nullptr);
            EXPECT_EQ(pfnOpen(), 1);
            if (c.bCloseFirst)
                pfnClose();
            EXPECT_EQ(dlclose(pModule), 0);
            if (nThreadsAfterFirst < 0)
                nThreadsAfterFirst = ThreadCount();
            EXPECT_LE(ThreadCount(), nThreadsAfterFirst);
        }
    }
}

}  // namespace
