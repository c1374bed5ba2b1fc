/*
 * Checks a registry kept in files: HKEY_LOCAL_MACHINE lives in machine.reg in the system folder
 * and HKEY_CURRENT_USER in user.reg in the user folder. Tests mostly create a key, set values
 * through its handle and read them back, by the functions or by comparing the file text. A handle
 * stays open until RegCloseKey(), and later calls on it are refused. Other tests feed in
 * hand-written files, take away write access, or let several processes write at once.
 */
#include "platform/Registry.h"

#include "ChildProcess.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>

namespace {

using kv::test::ReadFile;
using kv::test::WriteFile;

constexpr const char* kConfig = "SOFTWARE\\Verdane\\Korvel 7020K\\Config";

class RegistryTest : public ::testing::Test {
protected:
    std::filesystem::path MachineFile() const { return m_folders.System() / "machine.reg"; }
    std::filesystem::path UserFile() const { return m_folders.User() / "user.reg"; }

    // A failure is recorded but doesn't stop the test, so the handle may come back null. The
    // caller closes it.
    HKEY Create(HKEY hRoot, const char* pszPath, DWORD* pdwDisposition = nullptr)
    {
        HKEY hKey = nullptr;
        EXPECT_EQ(RegCreateKeyEx(hRoot, pszPath, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &hKey,
                                 pdwDisposition),
                  ERROR_SUCCESS);
        return hKey;
    }
    // The size counts the terminator, as REG_SZ data includes it; a null pszName sets the key's
    // default value.
    LONG SetText(HKEY hKey, const char* pszName, const std::string& strText)
    {
        return RegSetValueEx(hKey, pszName, 0, REG_SZ, reinterpret_cast<const BYTE*>(strText.c_str()),
                             static_cast<DWORD>(strText.size() + 1));
    }
    LONG SetDword(HKEY hKey, const char* pszName, DWORD dw)
    {
        return RegSetValueEx(hKey, pszName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dw), 4);
    }
    kv::test::CTestFolders m_folders;
};

TEST_F(RegistryTest, ValuesRoundTripWithTheirTypeAndSize)
{
    DWORD dwDisposition = 0;
    HKEY hKey = Create(HKEY_LOCAL_MACHINE, kConfig, &dwDisposition);
    EXPECT_EQ(dwDisposition, REG_CREATED_NEW_KEY);
    ASSERT_EQ(SetText(hKey, "Server", "192.168.0.10"), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(hKey, "TimeOut", 30), ERROR_SUCCESS);
    ASSERT_EQ(RegCloseKey(hKey), ERROR_SUCCESS);

    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, kConfig, 0, KEY_READ, &hKey), ERROR_SUCCESS);
    DWORD dwType = 0;
    DWORD cbData = 0;
    // A null buffer asks for type and size alone: 12 characters and the terminator make 13.
    ASSERT_EQ(RegQueryValueEx(hKey, "Server", nullptr, &dwType, nullptr, &cbData), ERROR_SUCCESS);
    EXPECT_EQ(dwType, REG_SZ);
    EXPECT_EQ(cbData, 13u);  // with its terminator
    char szText[64];
    // cbData goes in as the room available and comes out as the size of the data, so it has to be
    // set again before each read.
    cbData = sizeof szText;
    ASSERT_EQ(RegQueryValueEx(hKey, "server", nullptr, &dwType, reinterpret_cast<BYTE*>(szText), &cbData),
              ERROR_SUCCESS);
    EXPECT_STREQ(szText, "192.168.0.10");
    DWORD dwValue = 0;
    cbData = sizeof dwValue;
    ASSERT_EQ(RegQueryValueEx(hKey, "TimeOut", nullptr, &dwType, reinterpret_cast<BYTE*>(&dwValue), &cbData),
              ERROR_SUCCESS);
    EXPECT_EQ(dwType, REG_DWORD);
    EXPECT_EQ(cbData, 4u);
    EXPECT_EQ(dwValue, 30u);
    RegCloseKey(hKey);
}

TEST_F(RegistryTest, ErrorsAreTheSystemsCodes)
{
    HKEY hKey = nullptr;
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, kConfig, 0, KEY_READ, &hKey), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(hKey, nullptr);
    hKey = Create(HKEY_LOCAL_MACHINE, kConfig);
    SetText(hKey, "Name", "abcdef");
    char szSmall[4];
    DWORD cbData = sizeof szSmall;
    DWORD dwType = 0;
    // The value needs 7 bytes and the buffer has 4: the call fails but still reports 7, so a
    // caller can retry with enough room.
    EXPECT_EQ(RegQueryValueEx(hKey, "Name", nullptr, &dwType, reinterpret_cast<BYTE*>(szSmall), &cbData),
              ERROR_MORE_DATA);
    EXPECT_EQ(cbData, 7u);
    EXPECT_EQ(RegQueryValueEx(hKey, "Missing", nullptr, &dwType, nullptr, &cbData), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegQueryValueEx(hKey, "Name", nullptr, &dwType, reinterpret_cast<BYTE*>(szSmall), nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegDeleteValue(hKey, "Missing"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegCloseKey(hKey), ERROR_SUCCESS);
    // A closed handle has to be recognised as such: closing, reading and writing through it all
    // fail with ERROR_INVALID_HANDLE.
    EXPECT_EQ(RegCloseKey(hKey), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegQueryValueEx(hKey, "Name", nullptr, &dwType, nullptr, &cbData), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegSetValueEx(hKey, "Name", 0, REG_SZ, nullptr, 0), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, KeysAreDeletedOnlyWithoutSubkeys)
{
    RegCloseKey(Create(HKEY_LOCAL_MACHINE, kConfig));
    // Config still lies below this key, so it can't go; deletion doesn't work down the tree by
    // itself.
    EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Verdane\\Korvel 7020K"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Verdane\\Korvel 7020K\\Nothing"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, kConfig), ERROR_SUCCESS);
    HKEY hKey = nullptr;
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, kConfig, 0, KEY_READ, &hKey), ERROR_FILE_NOT_FOUND);
    // The parents stay.
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Verdane\\Korvel 7020K", 0, KEY_READ, &hKey), ERROR_SUCCESS);
    RegCloseKey(hKey);
    EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, kConfig), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, KeyPathsMatchWhateverTheirCase)
{
    // The class library names the per-user key "software"; the machine key says "SOFTWARE".
    HKEY hKey = Create(HKEY_CURRENT_USER, "software\\Verdane\\Korvel 7020K\\Server");
    SetText(hKey, "Name", "x");
    RegCloseKey(hKey);
    DWORD dwDisposition = 0;
    // Differs from the first path in case and by its trailing backslash, yet must open the same
    // key. REG_OPENED_EXISTING_KEY shows that no second one was made.
    hKey = Create(HKEY_CURRENT_USER, "SOFTWARE\\VERDANE\\korvel 7020k\\server\\", &dwDisposition);
    EXPECT_EQ(dwDisposition, REG_OPENED_EXISTING_KEY);
    DWORD cbData = 0;
    EXPECT_EQ(RegQueryValueEx(hKey, "NAME", nullptr, nullptr, nullptr, &cbData), ERROR_SUCCESS);
    RegCloseKey(hKey);
}

TEST_F(RegistryTest, HivesAreSeparateFilesInRegeditFormat)
{
    HKEY hKey = Create(HKEY_CURRENT_USER, "software\\Verdane\\Korvel 7020K\\Preference");
    SetText(hKey, "Temp", "C:\\Temp \"x\"");
    SetDword(hKey, "Delete", 1);
    SetText(hKey, nullptr, "default");
    RegCloseKey(hKey);
    // Each level of the path gets its own header, spelled as it was created, and values keep the
    // order in which they were set. Backslashes and quotes are escaped, a DWORD takes eight hex
    // digits, and the unnamed value is written as @.
    EXPECT_EQ(ReadFile(UserFile()),
              "REGEDIT4\n"
              "\n[HKEY_CURRENT_USER\\software]\n"
              "\n[HKEY_CURRENT_USER\\software\\Verdane]\n"
              "\n[HKEY_CURRENT_USER\\software\\Verdane\\Korvel 7020K]\n"
              "\n[HKEY_CURRENT_USER\\software\\Verdane\\Korvel 7020K\\Preference]\n"
              "\"Temp\"=\"C:\\\\Temp \\\"x\\\"\"\n"
              "\"Delete\"=dword:00000001\n"
              "@=\"default\"\n");
    EXPECT_FALSE(std::filesystem::exists(MachineFile()));
    struct stat st { };
    ASSERT_EQ(::stat(UserFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(RegistryTest, TextsThatTheQuotedFormCannotHoldRoundTripAsBytes)
{
    HKEY hKey = Create(HKEY_CURRENT_USER, "k");
    // The quoted form takes up a single line, so a text with a line break is stored as bytes. In
    // the hex(1) looked for at the end, 1 is the type number of REG_SZ, which is how the type
    // survives.
    const std::string strText = "line1\nline2\ttab";
    ASSERT_EQ(SetText(hKey, "Multi", strText), ERROR_SUCCESS);
    const BYTE bytes[] = {1, 0, 255};
    ASSERT_EQ(RegSetValueEx(hKey, "Bin", 0, REG_BINARY, bytes, sizeof bytes), ERROR_SUCCESS);
    // Two bytes are an odd size for a DWORD; type and length are stored independently and both
    // come back unchanged.
    ASSERT_EQ(RegSetValueEx(hKey, "Short", 0, REG_DWORD, bytes, 2), ERROR_SUCCESS);
    char szText[64];
    DWORD cbData = sizeof szText;
    DWORD dwType = 0;
    ASSERT_EQ(RegQueryValueEx(hKey, "Multi", nullptr, &dwType, reinterpret_cast<BYTE*>(szText), &cbData),
              ERROR_SUCCESS);
    EXPECT_EQ(dwType, REG_SZ);
    EXPECT_EQ(std::string(szText), strText);
    BYTE out[8];
    cbData = sizeof out;
    ASSERT_EQ(RegQueryValueEx(hKey, "Bin", nullptr, &dwType, out, &cbData), ERROR_SUCCESS);
    EXPECT_EQ(dwType, REG_BINARY);
    EXPECT_EQ(cbData, 3u);
    EXPECT_EQ(std::memcmp(out, bytes, 3), 0);
    cbData = sizeof out;
    ASSERT_EQ(RegQueryValueEx(hKey, "Short", nullptr, &dwType, out, &cbData), ERROR_SUCCESS);
    EXPECT_EQ(dwType, REG_DWORD);
    EXPECT_EQ(cbData, 2u);  // kept as stored: the reader decides what to do with it
    RegCloseKey(hKey);
    EXPECT_NE(ReadFile(UserFile()).find("\"Multi\"=hex(1):"), std::string::npos);
}

TEST_F(RegistryTest, HandWrittenFilesAreReadAndBrokenLinesSkipped)
{
    // The file has no headers for the parent keys, yet Config opens by its full path. 123456789
    // has nine digits where eight fit, 0g isn't hex, and the name Unterminated= is closed by its
    // second quote with no = after it. Text comes after them and still reads, so a bad line costs
    // nothing but itself.
    WriteFile(MachineFile(),
              "REGEDIT4\r\n\r\n"
              "; a comment\r\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Verdane\\Korvel 7020K\\Config]\r\n"
              "\"Good\"=dword:0000002a\r\n"
              "\"TooLong\"=dword:123456789\r\n"
              "\"BadHex\"=hex:0g\r\n"
              "\"Unterminated=\"x\r\n"
              "\"Text\"=\"v\"\r\n"
              "[HKEY_CURRENT_USER\\Elsewhere]\r\n"
              "\"Stray\"=\"y\"\r\n");
    HKEY hKey = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, kConfig, 0, KEY_READ, &hKey), ERROR_SUCCESS);
    DWORD dwValue = 0;
    DWORD cbData = 4;
    EXPECT_EQ(RegQueryValueEx(hKey, "Good", nullptr, nullptr, reinterpret_cast<BYTE*>(&dwValue), &cbData),
              ERROR_SUCCESS);
    EXPECT_EQ(dwValue, 42u);
    for (const char* pszBroken : {"TooLong", "BadHex", "Unterminated"})
        EXPECT_EQ(RegQueryValueEx(hKey, pszBroken, nullptr, nullptr, nullptr, &cbData), ERROR_FILE_NOT_FOUND)
            << pszBroken;
    EXPECT_EQ(RegQueryValueEx(hKey, "Text", nullptr, nullptr, nullptr, &cbData), ERROR_SUCCESS);
    RegCloseKey(hKey);
    // A header for another root doesn't add to this hive, so the key it names is not found here.
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Elsewhere", 0, KEY_READ, &hKey), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, NamesThatWouldBreakTheFileAreRefused)
{
    HKEY hKey = nullptr;
    // A line break would split the key's header in the file; the 300-character name below is
    // refused for its length.
    EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "a\nb", 0, nullptr, 0, KEY_WRITE, nullptr, &hKey, nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, std::string(300, 'k').c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &hKey,
                             nullptr),
              ERROR_INVALID_PARAMETER);
    hKey = Create(HKEY_CURRENT_USER, "k");
    EXPECT_EQ(SetText(hKey, "bad\nname", "x"), ERROR_INVALID_PARAMETER);
    RegCloseKey(hKey);
}

TEST_F(RegistryTest, AnUnwritableMachineFolderRefusesWritesButStillReads)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes everywhere";
    HKEY hKey = Create(HKEY_LOCAL_MACHINE, kConfig);
    SetDword(hKey, "Value", 1);
    RegCloseKey(hKey);
    // From here the folder is mode 0500: its files can be read but nothing can be created in it.
    std::filesystem::permissions(m_folders.System(),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    hKey = Create(HKEY_LOCAL_MACHINE, kConfig);  // exists: opens
    // Create() asked for KEY_WRITE and succeeded, so the refusal comes with the first change and
    // not when the key is opened.
    EXPECT_EQ(SetDword(hKey, "Value", 2), ERROR_ACCESS_DENIED);
    DWORD dwValue = 0;
    DWORD cbData = 4;
    EXPECT_EQ(RegQueryValueEx(hKey, "Value", nullptr, nullptr, reinterpret_cast<BYTE*>(&dwValue), &cbData),
              ERROR_SUCCESS);
    EXPECT_EQ(dwValue, 1u);
    RegCloseKey(hKey);
    HKEY hNew = nullptr;
    EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\New", 0, nullptr, 0, KEY_WRITE, nullptr, &hNew, nullptr),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, kConfig), ERROR_ACCESS_DENIED);
}

TEST_F(RegistryTest, AMachineFolderThatCannotExistRefusesNewKeys)
{
    // A plain file blocks the path in KV_SYSTEM_DIR, even for root. Creating is denied and leaves
    // hKey null, while opening reports a missing key, as if the hive were empty.
    WriteFile(m_folders.Root() / "plain", "");
    ::setenv("KV_SYSTEM_DIR", (m_folders.Root() / "plain" / "system").c_str(), 1);
    HKEY hKey = nullptr;
    EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, kConfig, 0, nullptr, 0, KEY_WRITE, nullptr, &hKey, nullptr),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(hKey, nullptr);
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, kConfig, 0, KEY_READ, &hKey), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, AKeyDeletedByAnotherWriterTakesNoMoreValues)
{
    HKEY hKey = Create(HKEY_CURRENT_USER, "gone");
    ASSERT_EQ(RegDeleteKey(HKEY_CURRENT_USER, "gone"), ERROR_SUCCESS);
    // The handle is still open but its key is gone. Setting a value must not bring the key back,
    // and the code differs from ERROR_INVALID_HANDLE, which is for closed handles.
    EXPECT_EQ(SetDword(hKey, "v", 1), ERROR_KEY_DELETED);
    RegCloseKey(hKey);
}

TEST_F(RegistryTest, ConcurrentWritersFromSeveralProcessesLoseNoValue)
{
    std::vector<std::unique_ptr<kv::test::CChildProcess>> writers;
    // Each helper has its own handle and its own prefix in one shared key. Changes built on an old
    // copy of the file would wipe out values of the others.
    for (const char* pszPrefix : {"a", "b", "c", "d"})
        writers.push_back(std::make_unique<kv::test::CChildProcess>(std::vector<std::string>{
            KV_PLATFORM_HELPER, "reg-writes", "software\\Verdane\\Korvel 7020K\\Server", pszPrefix, "25"}));
    for (auto& writer : writers)
        EXPECT_EQ(writer->Wait(), 0);
    HKEY hKey = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "software\\Verdane\\Korvel 7020K\\Server", 0, KEY_READ, &hKey),
              ERROR_SUCCESS);
    for (const char* pszPrefix : {"a", "b", "c", "d"})
        for (DWORD i = 0; i < 25; ++i) {
            const std::string strName = pszPrefix + std::to_string(i);
            // 999 lies outside 0 to 24, so a read that reported success without filling dwValue
            // would be caught.
            DWORD dwValue = 999;
            DWORD cbData = 4;
            ASSERT_EQ(
                RegQueryValueEx(hKey, strName.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&dwValue), &cbData),
                ERROR_SUCCESS)
                << strName;
            EXPECT_EQ(dwValue, i);
        }
    RegCloseKey(hKey);
}

}  // namespace
