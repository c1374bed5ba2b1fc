/*
 * Exercises CNamedMutex and CNamedEvent between threads, objects and processes, together with the
 * files that back named objects. Where a second process is needed, a test starts the
 * KV_PLATFORM_HELPER program with a command and a name, reads its line of output to know how far
 * it has got, and judges it by its exit code. Tests that need other folders than those of
 * m_folders change the environment variables before they create an object.
 */
#include "platform/NamedEvent.h"
#include "platform/NamedMutex.h"

#include "ChildProcess.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <thread>

namespace {

using kv::test::CChildProcess;

class NamedObjectTest : public ::testing::Test {
protected:
    // Runs the helper to its end and returns its exit code. For mutex-try and event-wait, 0 means
    // acquired or set, 1 timed out, 2 abandoned and 3 any other failure, including a failed
    // Create().
    int RunHelper(std::vector<std::string> args)
    {
        args.insert(args.begin(), KV_PLATFORM_HELPER);
        CChildProcess child(args);
        return child.Wait();
    }
    // The name must be given in its encoded form: kind mutex and name a%20b give kv-mutex-a%20b in
    // the runtime folder.
    std::filesystem::path ObjectFile(const std::string& strKind, const std::string& strEncodedName) const
    {
        return m_folders.Runtime() / ("kv-" + strKind + "-" + strEncodedName);
    }
    kv::test::CTestFolders m_folders;
};

// CChildProcess is not movable; build it in place.
#define HELPER(var, ...) CChildProcess var(std::vector<std::string>{KV_PLATFORM_HELPER, __VA_ARGS__})

// Ownership belongs to a thread and is counted: two successful waits need two releases before
// another thread gets in.
TEST_F(NamedObjectTest, MutexIsRecursiveForItsOwnerAndExcludesOtherThreads)
{
    CNamedMutex mutex;
    ASSERT_TRUE(mutex.Create("Korvel 7020K"));
    EXPECT_EQ(mutex.Wait(0), WAIT_OBJECT_0);
    EXPECT_EQ(mutex.Wait(0), WAIT_OBJECT_0);

    DWORD dwOther = 0;
    // A second object with the same name stands for the same mutex. join() comes before dwOther is
    // read, so the variable needs no lock.
    std::thread([&] {
        CNamedMutex same;
        same.Create("Korvel 7020K");
        dwOther = same.Wait(1);
        EXPECT_FALSE(same.Release());  // not the owner
    }).join();
    EXPECT_EQ(dwOther, WAIT_TIMEOUT);

    EXPECT_TRUE(mutex.Release());
    EXPECT_TRUE(mutex.Release());
    EXPECT_FALSE(mutex.Release());
    std::thread([&] {
        CNamedMutex same;
        same.Create("Korvel 7020K");
        dwOther = same.Wait(0);
        same.Release();
    }).join();
    EXPECT_EQ(dwOther, WAIT_OBJECT_0);
}

TEST_F(NamedObjectTest, MutexSerialisesThreadsOfOneProcess)
{
    CNamedMutex mutex;
    ASSERT_TRUE(mutex.Create("counter"));
    // nInside and nMaxInside are plain ints that the mutex alone protects. If two threads were
    // ever inside together, ++nInside could reach 2 and nMaxInside would keep it.
    int nInside = 0;
    int nMaxInside = 0;
    std::atomic<int> nCount{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                // All four threads wait through one CNamedMutex object, so ownership has to go by
                // thread, not by object.
                ASSERT_EQ(mutex.Wait(INFINITE), WAIT_OBJECT_0);
                nMaxInside = std::max(nMaxInside, ++nInside);
                ++nCount;
                --nInside;
                mutex.Release();
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(nMaxInside, 1);
    EXPECT_EQ(nCount.load(), 800);
}

TEST_F(NamedObjectTest, MutexHeldByAnotherProcessTimesOut)
{
    HELPER(holder, "mutex-hold", "Korvel 7020K");
    ASSERT_EQ(holder.ReadLine(), "held");
    CNamedMutex mutex;
    ASSERT_TRUE(mutex.Create("Korvel 7020K"));
    EXPECT_EQ(mutex.Wait(1), WAIT_TIMEOUT);
    EXPECT_EQ(mutex.Wait(0), WAIT_TIMEOUT);

    holder.CloseStdin();  // the holder releases and exits
    // Waiting for the exit puts the release before the next wait. The helper let go in the orderly
    // way, so the result is WAIT_OBJECT_0 and not WAIT_ABANDONED.
    EXPECT_EQ(holder.Wait(), 0);
    EXPECT_EQ(mutex.Wait(INFINITE), WAIT_OBJECT_0);
    // And now the other process cannot have it.
    EXPECT_EQ(RunHelper({"mutex-try", "Korvel 7020K", "1"}), 1);
    mutex.Release();
    EXPECT_EQ(RunHelper({"mutex-try", "Korvel 7020K", "1"}), 0);
}

TEST_F(NamedObjectTest, MutexOfADeadHolderIsAcquiredAsAbandoned)
{
    {
        HELPER(holder, "mutex-hold", "B_LIB__DEBUGLOG_MUTEX_QalTwDS.log");
        ASSERT_EQ(holder.ReadLine(), "held");
        holder.Kill();
        holder.Wait();
    }
    CNamedMutex mutex;
    ASSERT_TRUE(mutex.Create("B_LIB__DEBUGLOG_MUTEX_QalTwDS.log"));
    // WAIT_ABANDONED still gives ownership, along with the news that the last owner never
    // released. That is why Release() succeeds next.
    EXPECT_EQ(mutex.Wait(INFINITE), WAIT_ABANDONED);
    ASSERT_TRUE(mutex.Release());
    // A clean release leaves nothing abandoned.
    EXPECT_EQ(mutex.Wait(0), WAIT_OBJECT_0);
    mutex.Release();
}

TEST_F(NamedObjectTest, ClosingTheHandleReleasesItsOwnership)
{
    {
        CNamedMutex mutex;
        ASSERT_TRUE(mutex.Create("session"));
        ASSERT_EQ(mutex.Wait(1), WAIT_OBJECT_0);
    }
    // The block ended without a Release(), so the destructor gave up ownership. The expected 0
    // also rules out 2, the code for an abandoned mutex: closing counts as a clean release.
    EXPECT_EQ(RunHelper({"mutex-try", "session", "0"}), 0);
}

TEST_F(NamedObjectTest, NamesAreEncodedIntoOneFileEach)
{
    CNamedMutex mutex;
    ASSERT_TRUE(mutex.Create("a/../b c"));
    // The slashes become %2F and the blank %20 while the dots stay, so the name can't step out of
    // the runtime folder.
    EXPECT_TRUE(std::filesystem::is_regular_file(ObjectFile("mutex", "a%2F..%2Fb%20c")));
    // Long names are shortened with a hash of the whole name, so they stay apart.
    CNamedMutex longA;
    CNamedMutex longB;
    ASSERT_TRUE(longA.Create((std::string(300, 'x') + "a").c_str()));
    ASSERT_TRUE(longB.Create((std::string(300, 'x') + "b").c_str()));
    ASSERT_EQ(longA.Wait(0), WAIT_OBJECT_0);
    EXPECT_EQ(longB.Wait(0), WAIT_OBJECT_0);
    longA.Release();
    longB.Release();
    for (const auto& entry : std::filesystem::directory_iterator(m_folders.Runtime()))
        EXPECT_LT(entry.path().filename().string().size(), 255u);
}

TEST_F(NamedObjectTest, ObjectFilesAreNeverFollowedThroughLinksNorTruncated)
{
    const auto target = m_folders.Root() / "target";
    kv::test::WriteFile(target, "precious");
    std::filesystem::create_symlink(target, ObjectFile("mutex", "linked"));
    CNamedMutex linked;
    EXPECT_FALSE(linked.Create("linked"));
    CNamedEvent linkedEvent;
    std::filesystem::create_symlink(target, ObjectFile("event", "linked"));
    EXPECT_FALSE(linkedEvent.Create("linked"));
    EXPECT_EQ(kv::test::ReadFile(target), "precious");

    // An existing file keeps its bytes beyond the state byte.
    kv::test::WriteFile(ObjectFile("mutex", "existing"), "0 and more");
    CNamedMutex existing;
    ASSERT_TRUE(existing.Create("existing"));
    ASSERT_EQ(existing.Wait(0), WAIT_OBJECT_0);
    existing.Release();
    // The first byte reads 0 after a clean release, so the whole text compares equal; a shorter
    // file would mean that opening had truncated it.
    EXPECT_EQ(kv::test::ReadFile(ObjectFile("mutex", "existing")), "0 and more");

    ::mkfifo(ObjectFile("mutex", "fifo").c_str(), 0600);
    // Opening a FIFO can block until a peer opens the other end, so this also checks that Create()
    // comes back at all.
    CNamedMutex fifo;
    EXPECT_FALSE(fifo.Create("fifo"));
}

TEST_F(NamedObjectTest, NewFilesAreTheUsersOwn)
{
    CNamedEvent event;
    ASSERT_TRUE(event.Create("B_LIB__DEBUGLOG_RESTRICTED_MODE_EVENT"));
    struct stat st { };
    ASSERT_EQ(::stat(ObjectFile("event", "B_LIB__DEBUGLOG_RESTRICTED_MODE_EVENT").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Each user's objects live in that user's own runtime folder: another local user can neither
// hold the session lock against us, nor plant a file there that locks us out, nor set our
// events; both users may have a session at the same time.
TEST_F(NamedObjectTest, AnotherUsersProcessesNeitherReachNorBlockTheObjects)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a helper as another user";
    constexpr int kNobody = 65534;
    namespace fs = std::filesystem;
    // This sets mode 0711: another user may pass through the root folder to reach theirs below it,
    // but can't list it.
    fs::permissions(m_folders.Root(), fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
    {
        // The helper answers an unknown command with 100, so 100 proves that it really started as
        // the other user. Anything else skips the test.
        CChildProcess probe({KV_PLATFORM_HELPER, "no-such-command", "x"}, true, kNobody);
        if (probe.Wait() != 100)
            GTEST_SKIP() << "the helper cannot run as another user from this build folder";
    }
    // The default folders: each user's XDG runtime folder, as a desktop session gives them.
    const fs::path ours = m_folders.Root() / "xdg-ours";
    const fs::path theirs = m_folders.Root() / "xdg-theirs";
    fs::create_directories(ours);
    fs::create_directories(theirs);
    fs::permissions(ours, fs::perms::owner_all, fs::perm_options::replace);
    fs::permissions(theirs, fs::perms::owner_all, fs::perm_options::replace);
    ASSERT_EQ(::chown(theirs.c_str(), kNobody, kNobody), 0);
    ::unsetenv("KV_RUNTIME_DIR");
    ::setenv("XDG_RUNTIME_DIR", ours.c_str(), 1);

    CNamedMutex mutex;
    ASSERT_TRUE(mutex.Create("Korvel 7020K"));
    ASSERT_EQ(mutex.Wait(0), WAIT_OBJECT_0);
    CNamedEvent event;
    ASSERT_TRUE(event.Create("B_LIB__DEBUGLOG_RESTRICTED_MODE_EVENT"));
    struct stat st { };
    ASSERT_EQ(::lstat((ours / "korvel").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Their process, pointed at our folder, cannot open, create or lock anything in it.
    {
        CChildProcess child({KV_PLATFORM_HELPER, "mutex-try", "planted", "0"}, true, kNobody);
        // 3 means that the helper's Create() failed; 0 would mean that it had made the file and
        // taken the mutex.
        EXPECT_EQ(child.Wait(), 3);
    }
    {
        CChildProcess child({KV_PLATFORM_HELPER, "event-set", "B_LIB__DEBUGLOG_RESTRICTED_MODE_EVENT"}, true, kNobody);
        EXPECT_EQ(child.Wait(), 3);
    }
    EXPECT_EQ(event.Wait(0), WAIT_TIMEOUT);
    {
        CChildProcess child({KV_PLATFORM_HELPER, "flock-hold", (ours / "korvel" / "kv-mutex-Korvel 7020K").string()},
                            true, kNobody);
        EXPECT_EQ(child.Wait(), 3);
    }
    // In their own folder they have a session of their own while we hold ours.
    ::setenv("XDG_RUNTIME_DIR", theirs.c_str(), 1);
    {
        // Our mutex is still held under the same name, so 0 shows that the two folders hold
        // separate locks.
        CChildProcess child({KV_PLATFORM_HELPER, "mutex-try", "Korvel 7020K", "0"}, true, kNobody);
        EXPECT_EQ(child.Wait(), 0);
    }
    // A folder of theirs is never ours: the objects refuse it instead of sharing it.
    CNamedMutex refused;
    // The test runs as root, which could write in that folder, so the refusal has to rest on who
    // owns it and not on permissions.
    EXPECT_FALSE(refused.Create("Korvel 7020K"));
    ::unsetenv("XDG_RUNTIME_DIR");
    mutex.Release();
}

TEST_F(NamedObjectTest, EventStartsClearAndStaysSetUntilReset)
{
    CNamedEvent event;
    ASSERT_TRUE(event.Create("ev"));
    EXPECT_EQ(event.GetLastError(), 0u);
    EXPECT_EQ(event.Wait(0), WAIT_TIMEOUT);
    EXPECT_TRUE(event.Set());
    EXPECT_EQ(event.Wait(0), WAIT_OBJECT_0);
    EXPECT_EQ(event.Wait(10), WAIT_OBJECT_0);  // manual reset: stays set
    EXPECT_TRUE(event.Reset());
    EXPECT_EQ(event.Wait(0), WAIT_TIMEOUT);
}

TEST_F(NamedObjectTest, EventSetOrResetByAnotherProcessIsSeenAtOnce)
{
    CNamedEvent event;
    ASSERT_TRUE(event.Create("ev"));
    // The event stays open in this process, so its state outlives each short helper run; without a
    // holder the set would be lost when the helper exits.
    EXPECT_EQ(RunHelper({"event-set", "ev"}), 0);
    EXPECT_EQ(event.Wait(0), WAIT_OBJECT_0);
    EXPECT_EQ(RunHelper({"event-wait", "ev", "0"}), 0);
    EXPECT_EQ(RunHelper({"event-reset", "ev"}), 0);
    EXPECT_EQ(event.Wait(0), WAIT_TIMEOUT);
    EXPECT_EQ(RunHelper({"event-wait", "ev", "0"}), 1);
}

TEST_F(NamedObjectTest, EventOpenedByALaterProcessKeepsItsState)
{
    HELPER(holder, "event-hold", "ev", "set");
    ASSERT_EQ(holder.ReadLine(), "ready");
    CNamedEvent event;
    ASSERT_TRUE(event.Create("ev", FALSE));  // opens the existing event: its state stays
    EXPECT_EQ(event.GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(event.Wait(0), WAIT_OBJECT_0);
}

TEST_F(NamedObjectTest, EventEndsWithItsLastHolder)
{
    {
        HELPER(holder, "event-hold", "ev", "set");
        ASSERT_EQ(holder.ReadLine(), "ready");
        holder.Kill();  // dies without closing anything
        holder.Wait();
    }
    // The file still says "set", but nobody holds the event: a new one is created clear.
    CNamedEvent event;
    ASSERT_TRUE(event.Create("ev"));
    EXPECT_EQ(event.Wait(0), WAIT_TIMEOUT);
}

TEST_F(NamedObjectTest, AProgramLockingTheEventFileCannotBlockItsOpeners)
{
    {
        CNamedEvent first;
        // Leaves the event file behind for the helper, which opens it without creating it and
        // would exit with 3 if it were missing.
        ASSERT_TRUE(first.Create("ev"));
    }
    HELPER(squatter, "flock-hold", ObjectFile("event", "ev").string());
    ASSERT_EQ(squatter.ReadLine(), "held");
    CNamedEvent event;
    ASSERT_TRUE(event.Create("ev"));  // returns after a bounded wait
    EXPECT_TRUE(event.Set());
    EXPECT_EQ(event.Wait(0), WAIT_OBJECT_0);
}

TEST_F(NamedObjectTest, EventWaitWithATimeLimitSeesALaterSet)
{
    CNamedEvent event;
    ASSERT_TRUE(event.Create("ev"));
    // The setter may run before or after the wait starts. Both orders end the same way, as the
    // event is manual-reset and stays open here after the thread's own object is gone.
    std::thread setter([] {
        CNamedEvent same;
        same.Create("ev");
        same.Set();
    });
    EXPECT_EQ(event.Wait(INFINITE), WAIT_OBJECT_0);
    setter.join();
}

TEST_F(NamedObjectTest, UnnamedObjectsArePrivateToTheProcess)
{
    CNamedEvent event;
    ASSERT_TRUE(event.Create(nullptr, TRUE));
    EXPECT_EQ(event.Wait(0), WAIT_OBJECT_0);
    CNamedMutex mutex;
    ASSERT_TRUE(mutex.Create(nullptr));
    EXPECT_EQ(mutex.Wait(0), WAIT_OBJECT_0);
    EXPECT_TRUE(mutex.Release());
    EXPECT_TRUE(std::filesystem::is_empty(m_folders.Runtime()));
}

TEST_F(NamedObjectTest, ObjectsFailCleanlyWithoutARuntimeFolder)
{
    // A plain file can't have folders below it, so no user, root included, can create the path
    // named in KV_RUNTIME_DIR.
    kv::test::WriteFile(m_folders.Root() / "file", "");
    ::setenv("KV_RUNTIME_DIR", (m_folders.Root() / "file" / "sub").c_str(), 1);
    CNamedMutex mutex;
    EXPECT_FALSE(mutex.Create("x"));
    // An object that was never created answers at once with WAIT_FAILED instead of blocking.
    EXPECT_EQ(mutex.Wait(0), WAIT_FAILED);
    CNamedEvent event;
    EXPECT_FALSE(event.Create("x"));
    EXPECT_EQ(event.Wait(0), WAIT_FAILED);
}

}  // namespace
