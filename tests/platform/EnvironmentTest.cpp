/*
 * Checks how the system, user, runtime and temporary folders are derived from environment
 * variables, and how the Windows-style calls report lengths and short buffers. CEnvSetting changes
 * one variable for a scope and puts the old state back, so nested blocks can try variants on top
 * of a common setting. The later tests work on real directories inside a CTestFolders tree and
 * check which of them are accepted as private runtime folders. The environment and the umask
 * belong to the whole process, so every change has to be undone before the next test.
 */
#include "platform/Environment.h"

#include "ChildProcess.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

// Sets or clears one variable for the life of the object.
class CEnvSetting {
public:
    CEnvSetting(const char* pszName, const char* pszValue) : m_strName(pszName)
    {
        // The old value is copied before the change, since setenv may invalidate the pointer
        // getenv returned. m_bHad keeps a variable that was set but empty apart from one that was
        // not set.
        if (const char* pszOld = std::getenv(pszName)) {
            m_bHad = true;
            m_strOld = pszOld;
        }
        if (pszValue != nullptr)
            ::setenv(pszName, pszValue, 1);
        else
            ::unsetenv(pszName);
    }
    ~CEnvSetting()
    {
        if (m_bHad)
            ::setenv(m_strName.c_str(), m_strOld.c_str(), 1);
        else
            ::unsetenv(m_strName.c_str());
    }

private:
    std::string m_strName;
    std::string m_strOld;
    bool m_bHad = false;
};

TEST(EnvironmentTest, FoldersComeFromTheSettings)
{
    // The trailing slash is deliberate: SystemDir must answer without it.
    CEnvSetting system("KV_SYSTEM_DIR", "/srv/kv/system/");
    CEnvSetting user("KV_USER_DIR", "/home/u/kv");
    CEnvSetting runtime("KV_RUNTIME_DIR", "/run/kv");
    EXPECT_EQ(kv::platform::SystemDir(), "/srv/kv/system");
    EXPECT_EQ(kv::platform::UserDir(), "/home/u/kv");
    EXPECT_EQ(kv::platform::RuntimeDir(), "/run/kv");
    char szDir[64];
    // On success the answer is the length without the terminating NUL, 14 for "/srv/kv/system".
    EXPECT_EQ(GetWindowsDirectory(szDir, sizeof szDir), 14u);
    EXPECT_STREQ(szDir, "/srv/kv/system");
}

TEST(EnvironmentTest, UnsetOrEmptySettingsTakeTheInstalledDefaults)
{
    // One variable is empty and the others are unset; both states must lead to the defaults.
    CEnvSetting system("KV_SYSTEM_DIR", "");
    CEnvSetting user("KV_USER_DIR", nullptr);
    CEnvSetting runtime("KV_RUNTIME_DIR", nullptr);
    CEnvSetting config("XDG_CONFIG_HOME", nullptr);
    CEnvSetting home("HOME", "/home/someone");
    EXPECT_EQ(kv::platform::SystemDir(), "/var/lib/korvel");
    EXPECT_EQ(kv::platform::UserDir(), "/home/someone/.config/korvel");
    {
        CEnvSetting xdg("XDG_RUNTIME_DIR", nullptr);
        EXPECT_EQ(kv::platform::RuntimeDir(), "/tmp/korvel-" + std::to_string(::geteuid()));
    }
    {
        // The trailing slash must not show up as a double slash in the result.
        CEnvSetting xdg("XDG_RUNTIME_DIR", "/run/user/1000/");
        EXPECT_EQ(kv::platform::RuntimeDir(), "/run/user/1000/korvel");
    }
    {
        CEnvSetting xdg("XDG_RUNTIME_DIR", "relative");  // ignored, as XDG asks
        EXPECT_EQ(kv::platform::RuntimeDir(), "/tmp/korvel-" + std::to_string(::geteuid()));
    }
    {
        CEnvSetting xdg("XDG_CONFIG_HOME", "/xdg");
        EXPECT_EQ(kv::platform::UserDir(), "/xdg/korvel");
    }
    {
        CEnvSetting xdg("XDG_CONFIG_HOME", "relative");  // ignored, as XDG asks
        EXPECT_EQ(kv::platform::UserDir(), "/home/someone/.config/korvel");
    }
}

TEST(EnvironmentTest, TempPathEndsWithASeparator)
{
    char szPath[256];
    {
        CEnvSetting tmp("TMPDIR", "/var/tmp");
        // Eight characters of TMPDIR plus the added separator make 9; the NUL is not counted.
        EXPECT_EQ(GetTempPath(sizeof szPath, szPath), 9u);
        EXPECT_STREQ(szPath, "/var/tmp/");
    }
    {
        CEnvSetting tmp("TMPDIR", nullptr);
        GetTempPath(sizeof szPath, szPath);
        EXPECT_STREQ(szPath, "/tmp/");
    }
}

TEST(EnvironmentTest, TooSmallBuffersAnswerTheSizeNeeded)
{
    CEnvSetting tmp("TMPDIR", "/var/tmp");
    // Filled beforehand, so that the empty string expected below shows that the failed call
    // cleared the buffer.
    char szSmall[5] = "xxxx";
    // When the buffer is too small the answer includes the NUL: 9 characters + 1 = 10. A caller
    // can tell failure by an answer larger than its buffer.
    EXPECT_EQ(GetTempPath(sizeof szSmall, szSmall), 10u);
    EXPECT_STREQ(szSmall, "");
    CEnvSetting value("KV_TEST_VALUE", "abcdef");
    // "abcdef" needs 6 + 1 = 7 bytes and only 5 are there; with the 16-byte buffer below the same
    // call answers 6.
    EXPECT_EQ(GetEnvironmentVariable("KV_TEST_VALUE", szSmall, sizeof szSmall), 7u);
    char szBig[16];
    EXPECT_EQ(GetEnvironmentVariable("KV_TEST_VALUE", szBig, sizeof szBig), 6u);
    EXPECT_STREQ(szBig, "abcdef");
    EXPECT_EQ(GetEnvironmentVariable("KV_TEST_UNSET_VALUE", szBig, sizeof szBig), 0u);
}

TEST(EnvironmentTest, CurrentDirectoryIsTheProcessFolder)
{
    char szDir[4096];
    const DWORD nLength = GetCurrentDirectory(sizeof szDir, szDir);
    ASSERT_GT(nLength, 0u);
    EXPECT_EQ(std::string(szDir), std::filesystem::current_path().string());
    // One byte has room for the NUL alone, so the answer is the size needed: the length plus one.
    EXPECT_EQ(GetCurrentDirectory(1, szDir), nLength + 1);
}

TEST(EnvironmentTest, MakeDirectoriesCreatesMissingParents)
{
    kv::test::CTestFolders folders;
    const auto deep = folders.Root() / "a" / "b" / "c";
    EXPECT_TRUE(kv::platform::MakeDirectories(deep.string(), 0755));
    EXPECT_TRUE(std::filesystem::is_directory(deep));
    // A folder that already exists counts as success, so callers may repeat the call.
    EXPECT_TRUE(kv::platform::MakeDirectories(deep.string(), 0755));
    // A plain file of that name is no folder, so the call has to fail.
    kv::test::WriteFile(folders.Root() / "plain", "");
    EXPECT_FALSE(kv::platform::MakeDirectories((folders.Root() / "plain").string(), 0755));
}

// The runtime folder holds the session lock and the log's lock: a folder that another user
// made or can write is never used, and a missing one is made for this user alone.
TEST(EnvironmentTest, OnlyAPrivateFolderOfTheUserServesAsTheRuntimeFolder)
{
    namespace fs = std::filesystem;
    // This object sets KV_RUNTIME_DIR to its own folder, which is why the block on the default
    // further down clears the variable again.
    kv::test::CTestFolders folders;
    const fs::path base = folders.Root() / "tmp";
    fs::create_directories(base);
    const std::string strOwn = kv::platform::FallbackRuntimeDir(base.string());
    EXPECT_EQ(strOwn, base.string() + "/korvel-" + std::to_string(::geteuid()));

    // With the mask at 0 the permissions seen below come from the call itself; a mask of 077 would
    // turn even 0777 into 0700 and hide a wrong mode.
    const mode_t nOldMask = ::umask(0);
    EXPECT_TRUE(kv::platform::EnsurePrivateDir(strOwn));
    ::umask(nOldMask);
    EXPECT_EQ(fs::status(strOwn).permissions() & fs::perms::all, fs::perms::owner_all);
    // The second call meets the folder the first one made and must accept it.
    EXPECT_TRUE(kv::platform::EnsurePrivateDir(strOwn));

    const fs::path open = base / "open";
    fs::create_directories(open);
    fs::permissions(open, fs::perms::all);
    EXPECT_FALSE(kv::platform::EnsurePrivateDir(open.string())) << "writable by others";
    fs::create_directory_symlink(strOwn, base / "link");
    EXPECT_FALSE(kv::platform::EnsurePrivateDir((base / "link").string())) << "a link, even to our own";
    kv::test::WriteFile(base / "file", "");
    EXPECT_FALSE(kv::platform::EnsurePrivateDir((base / "file").string()));
    // Only the last level is created; a missing parent is a failure here, unlike in
    // MakeDirectories.
    EXPECT_FALSE(kv::platform::EnsurePrivateDir((base / "missing" / "deeper").string()));
    // Giving a folder to another user takes root's rights, so other users skip this part.
    if (::geteuid() == 0) {
        // Made beforehand by another user, as one could do in /tmp.
        const fs::path theirs = base / "theirs";
        fs::create_directories(theirs);
        // With owner-only permissions, the foreign owner is the one ground left for refusing the
        // folder.
        fs::permissions(theirs, fs::perms::owner_all, fs::perm_options::replace);
        ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
        EXPECT_FALSE(kv::platform::EnsurePrivateDir(theirs.string())) << "owned by someone else";
    }

    // Without KV_RUNTIME_DIR the default is checked; a missing runtime folder named on purpose
    // is created for this user only, never for everyone.
    {
        CEnvSetting runtime("KV_RUNTIME_DIR", nullptr);
        // The parent is writable by everyone, yet the call below succeeds: the check applies to
        // the "korvel" folder itself, which is made with owner-only rights.
        CEnvSetting xdg("XDG_RUNTIME_DIR", open.c_str());
        EXPECT_EQ(kv::platform::RuntimeDir(), open.string() + "/korvel");
        EXPECT_TRUE(kv::platform::PrepareRuntimeDir());
        EXPECT_EQ(fs::status(open / "korvel").permissions() & fs::perms::all, fs::perms::owner_all);
        // Once opened to others, the existing folder is refused rather than tightened.
        fs::permissions(open / "korvel", fs::perms::all);
        EXPECT_FALSE(kv::platform::PrepareRuntimeDir());
    }
    {
        // Neither "named" nor "run" exists yet, so for a folder named by the variable the missing
        // parent is created too.
        CEnvSetting runtime("KV_RUNTIME_DIR", (base / "named" / "run").c_str());
        const mode_t nMask = ::umask(0);
        EXPECT_TRUE(kv::platform::PrepareRuntimeDir());
        ::umask(nMask);
        EXPECT_EQ(fs::status(base / "named" / "run").permissions() & fs::perms::all, fs::perms::owner_all);
    }
}

}  // namespace
