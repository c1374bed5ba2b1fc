// The saved password's stored form and the per-user key behind it.
#include "settings/SerialNo.h"
#include "settings/UserKey.h"

#include "SettingsFolders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>

using namespace kv::settings;

namespace {

// Builds a repeatable key without the random source. Bytes wrap at 256: seed 1 gives 44, 145, 246
// and then 347 - 256 = 91. The seed shifts each byte by the same odd multiple, so seeds 1 to 5
// give keys that differ in every byte.
SerialKey MakeKey(std::uint8_t nSeed)
{
    SerialKey key{};
    for (std::size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<std::uint8_t>(nSeed * 37 + i * 101 + 7);
    return key;
}

// Empty text passes as well, since no offending character is found; callers check the length
// separately.
bool IsLowerHex(const std::string& strText)
{
    return strText.find_first_not_of("0123456789abcdef") == std::string::npos;
}

}  // namespace

TEST(SerialNoForm, RoundTripsAndKeepsThePairForm)
{
    const SerialKey key = MakeKey(1);
    // Covers the empty password, a trailing space, bytes above 0x7f that are negative where char
    // is signed, and 27 characters that must still come back uncut.
    const std::string passwords[] = {"", "a", "1234", "pass word ", "\x7f\x80\xfe\xff", "abcdefghijklmnopqrstuvwxyz0"};
    for (const std::string& strPassword : passwords) {
        // Takes in both ends of what GetRandomBelow(255) can return, 0 and 254.
        for (const std::uint8_t nStart : {0, 1, 128, 254}) {
            const std::string strSerial = ScramblePassword(strPassword, key, nStart);
            // One pair for the start value and one for each character: "1234" gives 2 * (4 + 1) =
            // 10 digits, and the empty password still gives 2.
            EXPECT_EQ(strSerial.size(), 2 * (strPassword.size() + 1)) << strPassword;
            EXPECT_TRUE(IsLowerHex(strSerial)) << strSerial;
            // The start value is stored readable in the first pair, 128 as "80", which is how
            // decoding gets it back without being told.
            EXPECT_EQ(std::stoi(strSerial.substr(0, 2), nullptr, 16), nStart);
            EXPECT_EQ(UnscramblePassword(strSerial, key), strPassword);
        }
    }
}

TEST(SerialNoForm, StartValueAndKeyChangeTheText)
{
    const std::string strPassword = "secret";
    const std::string strA = ScramblePassword(strPassword, MakeKey(1), 10);
    EXPECT_NE(strA, ScramblePassword(strPassword, MakeKey(1), 11));
    // Skips the start pair, which is "0a" in both texts, so that the comparison covers the
    // password's pairs alone.
    EXPECT_NE(strA.substr(2), ScramblePassword(strPassword, MakeKey(2), 10).substr(2));
    // The characters do not show through: no pair holds a character of the password as is.
    EXPECT_EQ(strA.find("736563726574"), std::string::npos);
    // Another key does not give the password back.
    EXPECT_NE(UnscramblePassword(strA, MakeKey(2)), strPassword);
}

TEST(SerialNoForm, DamagedValuesDecodeUpToTheFirstIncompletePair)
{
    const SerialKey key = MakeKey(3);
    // 14 digits: 0 and 1 hold the start value, 2 and 3 the "a", 4 and 5 the "b", 6 and 7 the "c",
    // and so on. The cases below cut or replace at these offsets.
    const std::string strSerial = ScramblePassword("abcdef", key, 77);
    struct Case {
        std::string strStored;
        std::string strExpected;
    };
    // Decoding ends at the first bad pair and does not resume after it: with digits 6 and 7
    // replaced the result is "ab", not "abdef", although the pairs behind them are intact.
    const Case cases[] = {
        {strSerial.substr(0, 9), "abc"},                              // odd length: half a pair at the end
        {strSerial.substr(0, 6) + "zz" + strSerial.substr(8), "ab"},  // not a hexadecimal pair
        {strSerial.substr(0, 6) + "A0" + strSerial.substr(8), "ab"},  // upper case is not the stored form
        {strSerial.substr(0, 1), ""},                                 // no start pair
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UnscramblePassword(c.strStored, key), c.strExpected) << c.strStored;
}

TEST(SerialNoForm, LongValuesAreCutToTheRoom)
{
    const SerialKey key = MakeKey(4);
    // 40 characters are more than kMaxSavedPasswordChars. The test looks at the round trip, so it
    // holds whether encoding or decoding does the cutting.
    const std::string strLong(40, 'x');
    EXPECT_EQ(UnscramblePassword(ScramblePassword(strLong, key, 3), key), std::string(kMaxSavedPasswordChars, 'x'));
}

TEST(SerialNoForm, DecodingStopsAtAZeroCharacter)
{
    const SerialKey key = MakeKey(5);
    // The explicit length 5 keeps the zero inside the string; built from the literal alone it
    // would end at "ab" and the test would pass without testing anything.
    EXPECT_EQ(UnscramblePassword(ScramblePassword(std::string("ab\0cd", 5), key, 9), key), "ab");
}

TEST(RandomSource, GivesValuesBelowTheBound)
{
    std::set<unsigned> seen;
    // 2000 even draws from 255 values leave on average about 0.1 of them unseen, so requiring more
    // than 200 different ones leaves a wide margin for chance and still catches a stuck or narrow
    // source.
    for (int i = 0; i < 2000; ++i) {
        const auto nValue = GetRandomBelow(255);
        ASSERT_TRUE(nValue.has_value());
        ASSERT_LT(*nValue, 255u);
        seen.insert(*nValue);
    }
    EXPECT_GT(seen.size(), 200u);
    // No value lies below 0, so the bound 0 has to give an empty result.
    EXPECT_FALSE(GetRandomBelow(0).has_value());
}

class UserKeyTest : public ::testing::Test {
protected:
    // Creates system/ but not user/, so the user folder appears only when LoadUserKey() or a test
    // makes it.
    kv::test::CSettingsFolders m_folders;
    std::string KeyPath() const { return m_folders.UserDir() + "/" + kUserKeyFileName; }
};

TEST_F(UserKeyTest, IsCreatedOnFirstUsePrivateAndReused)
{
    std::string strError;
    // With false as second argument a missing key is reported and not created; the mode -1 below
    // confirms that no file appeared.
    EXPECT_FALSE(LoadUserKey(m_folders.UserDir(), false, strError).has_value());
    EXPECT_EQ(kv::test::FileMode(KeyPath()), -1);

    const auto key = LoadUserKey(m_folders.UserDir(), true, strError);
    ASSERT_TRUE(key.has_value()) << strError;
    EXPECT_EQ(kv::test::FileMode(KeyPath()), 0600);
    // The folder did not exist before, so this is the mode LoadUserKey() gave it.
    EXPECT_EQ(kv::test::FileMode(m_folders.UserDir()), 0700);
    const auto again = LoadUserKey(m_folders.UserDir(), true, strError);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(*again, *key);
    EXPECT_NE(*key, SerialKey{});
    // Only the key file is left in the folder: no temporary file remains.
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator(m_folders.UserDir()), std::filesystem::directory_iterator()),
        1);
}

TEST_F(UserKeyTest, KeysOfDifferentUsersDiffer)
{
    std::string strError;
    const auto key = LoadUserKey(m_folders.UserDir(), true, strError);
    // A second folder plays the other user's; LoadUserKey() has to create it, as it does the
    // first.
    const auto other = LoadUserKey(m_folders.Root() + "/other", true, strError);
    ASSERT_TRUE(key && other);
    EXPECT_NE(*key, *other);
}

TEST_F(UserKeyTest, UnsafeOrMalformedKeyFilesAreRefused)
{
    std::string strError;
    ASSERT_TRUE(LoadUserKey(m_folders.UserDir(), true, strError).has_value());
    // A valid key text, from which the malformed variants below are derived.
    const std::string strGood = kv::test::ReadFileText(KeyPath());

    ::chmod(KeyPath().c_str(), 0644);
    // The content is still good and only the mode changed to 0644, so the refusal can come from
    // nothing but the permissions, and the error text has to say so.
    EXPECT_FALSE(LoadUserKey(m_folders.UserDir(), true, strError).has_value());
    EXPECT_NE(strError.find("private"), std::string::npos);

    const struct {
        const char* pszName;
        std::string strText;
    } bad[] = {
        {"short", strGood.substr(0, 20)},
        {"not hexadecimal", std::string(64, 'g')},
        {"too long", strGood + "00"},
        {"empty", ""},
    };
    for (const auto& c : bad) {
        // Writing a new file and then setting mode 0600 takes the permissions out of the question:
        // each refusal below must come from the content.
        std::filesystem::remove(KeyPath());
        kv::test::WriteFileText(KeyPath(), c.strText);
        ::chmod(KeyPath().c_str(), 0600);
        EXPECT_FALSE(LoadUserKey(m_folders.UserDir(), true, strError).has_value()) << c.pszName;
        // A refused key is never replaced: a password saved with it must not be lost silently.
        EXPECT_EQ(kv::test::ReadFileText(KeyPath()), c.strText) << c.pszName;
    }
}

TEST_F(UserKeyTest, SymbolicLinksAreNotFollowed)
{
    // The fixture does not create user/, and the link needs an existing folder to stand in.
    std::filesystem::create_directories(m_folders.UserDir());
    const std::string strTarget = m_folders.Root() + "/elsewhere";
    std::string strError;
    // The link's target is a copy of a key that LoadUserKey() itself made, so its text is
    // well-formed and cannot be the reason for the refusal.
    ASSERT_TRUE(LoadUserKey(m_folders.Root() + "/source", true, strError).has_value());
    std::filesystem::copy_file(m_folders.Root() + "/source/" + kUserKeyFileName, strTarget);
    std::filesystem::create_symlink(strTarget, KeyPath());
    EXPECT_FALSE(LoadUserKey(m_folders.UserDir(), true, strError).has_value());
}

TEST_F(UserKeyTest, ProcessesCreatingTheKeyAtOnceAgreeOnOne)
{
    constexpr int kProcesses = 6;
    // Start gate: nobody writes to this pipe. A child's read() returns only at end of file, once
    // the parent and all children have closed the write end, so a child that kept its own copy
    // open would wait forever.
    int fdsStart[2];
    int fdsResult[2];
    ASSERT_EQ(::pipe(fdsStart), 0);
    ASSERT_EQ(::pipe(fdsResult), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < kProcesses; ++i) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child must leave through _exit(): a normal return would run the fixture's destructor
        // and delete the folders that the parent and the other children are using.
        if (pid == 0) {
            char ch = 0;
            ::close(fdsStart[1]);
            (void)!::read(fdsStart[0], &ch, 1);
            std::string strChildError;
            const auto key = LoadUserKey(m_folders.UserDir(), true, strChildError);
            // A failed child still writes a full-sized record, so the parent's reads do not come
            // up short; the exit status carries the failure.
            SerialKey value = key.value_or(SerialKey{});
            (void)!::write(fdsResult[1], value.data(), value.size());
            ::_exit(key ? 0 : 1);
        }
        children.push_back(pid);
    }
    ::close(fdsStart[0]);
    ::close(fdsStart[1]);  // releases every child at once
    ::close(fdsResult[1]);
    std::set<SerialKey> keys;
    for (int i = 0; i < kProcesses; ++i) {
        SerialKey key{};
        // Writes of at most PIPE_BUF bytes are not interleaved, so each read of this size takes
        // one child's key whole, in whatever order they finish.
        ASSERT_EQ(::read(fdsResult[0], key.data(), key.size()), static_cast<ssize_t>(key.size()));
        keys.insert(key);
    }
    ::close(fdsResult[0]);
    for (const pid_t pid : children) {
        int nStatus = 0;
        ASSERT_EQ(::waitpid(pid, &nStatus, 0), pid);
        EXPECT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0);
    }
    // Equal keys collapse in the set, so one entry means all six children got the same key.
    EXPECT_EQ(keys.size(), 1u);
    std::string strError;
    // Loading without permission to create shows that the agreed key is the one in the file, not
    // merely one the children held in memory.
    EXPECT_EQ(*keys.begin(), LoadUserKey(m_folders.UserDir(), false, strError).value());
}
