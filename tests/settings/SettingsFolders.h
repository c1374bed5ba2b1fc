// Test fixture pieces: fresh system and per-user folders for each test, and the ERR lines
// that the debug log received meanwhile.
#pragma once

#include <string>
#include <vector>

namespace kv::test {

// Creates <tmp>/kvset.XXXXXX with system/ and user/ below it and points KV_SYSTEM_DIR,
// KV_USER_DIR and TMP there; removes the tree again on destruction.
class CSettingsFolders {
public:
    CSettingsFolders();
    ~CSettingsFolders();
    CSettingsFolders(const CSettingsFolders&) = delete;
    CSettingsFolders& operator=(const CSettingsFolders&) = delete;

    const std::string& Root() const { return m_strRoot; }
    std::string SystemDir() const { return m_strRoot + "/system"; }
    std::string UserDir() const { return m_strRoot + "/user"; }

private:
    std::string m_strRoot;
};

// The messages of the ERR lines written to the debug log since construction (or the last
// call), without their time and thread prefix.
class CErrLines {
public:
    CErrLines();
    std::vector<std::string> Take();

private:
    std::size_t m_nOffset = 0;
};

// Whole file as text ("" when missing).
std::string ReadFileText(const std::string& strPath);
void WriteFileText(const std::string& strPath, const std::string& strText);
// The file's permission bits, or -1 when it does not exist.
int FileMode(const std::string& strPath);

}  // namespace kv::test
