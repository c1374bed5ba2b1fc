#include "platform/Registry.h"

#include "platform/Environment.h"
#include "platform/LockedFile.h"
#include "platform/RegistryText.h"

#include <cstring>
#include <map>
#include <mutex>
#include <optional>

namespace {

using kv::platform::CRegistryHive;
using kv::platform::RegValue;

// The limit for the data of one value, 1048576 bytes; exactly that many are still accepted.
constexpr DWORD kMaxValueBytes = 1u << 20;

enum class Hive { LocalMachine, CurrentUser };

// What a handle stands for; an empty strPath is the hive itself.
struct OpenKey {
    Hive hive;
    std::string strPath;
};

// Open keys by handle value; handles are small numbers that never meet the predefined ones.
struct KeyTable {
    // Guards both the map and the counter.
    std::mutex m_mutex;
    std::map<std::uintptr_t, OpenKey> m_keys;
    // Only counts up, so the number of a closed handle is not given to the next key and a stale
    // handle is reported as invalid.
    std::uintptr_t m_nNext = 0x1000;
};

KeyTable& Keys()
{
    // Built on first use, which C++ makes thread-safe, so the table is ready even for calls made
    // during static initialisation.
    static KeyTable table;
    return table;
}

const char* HiveName(Hive hive)
{
    return hive == Hive::LocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

std::string HiveFile(Hive hive)
{
    return hive == Hive::LocalMachine ? kv::platform::SystemDir() + "/machine.reg"
                                      : kv::platform::UserDir() + "/user.reg";
}

CRegistryHive ReadHive(Hive hive)
{
    std::string strText;
    // The result is not checked: a file that does not exist reads as a hive without content.
    kv::platform::ReadWholeFile(HiveFile(hive), strText);
    return CRegistryHive(HiveName(hive), strText);
}

// Rewrites the hive under its lock; edit answers ERROR_SUCCESS to have the result written,
// anything else to leave the file alone and answer that code.
template <typename Edit>
LONG EditHive(Hive hive, Edit edit)
{
    LONG lEditResult = ERROR_SUCCESS;
    const bool bUser = hive == Hive::CurrentUser;
    const LONG lWrite = kv::platform::RewriteFileLocked(HiveFile(hive), bUser ? 0600 : 0644, bUser, bUser ? 0700 : 0755,
                                                        [&](std::string& strText) {
        CRegistryHive data(HiveName(hive), strText);
        lEditResult = edit(data);
        if (lEditResult != ERROR_SUCCESS)
            return false;
        strText = data.Text();
        return true;
    });
    if (lWrite != ERROR_SUCCESS)
        return lWrite == ERROR_PATH_NOT_FOUND || lWrite == ERROR_CANTWRITE ? ERROR_ACCESS_DENIED : lWrite;
    return lEditResult;
}

// Returns a copy, so the result stays valid after the lock is released, even when another thread
// closes the handle.
std::optional<OpenKey> Resolve(HKEY hKey)
{
    if (hKey == HKEY_LOCAL_MACHINE)
        return OpenKey{Hive::LocalMachine, {}};
    if (hKey == HKEY_CURRENT_USER)
        return OpenKey{Hive::CurrentUser, {}};
    KeyTable& table = Keys();
    std::lock_guard lock(table.m_mutex);
    const auto it = table.m_keys.find(reinterpret_cast<std::uintptr_t>(hKey));
    if (it == table.m_keys.end())
        return std::nullopt;
    return it->second;
}

// The key below hKey named by lpSubKey, normalised; false for an invalid handle or name.
LONG SubKey(HKEY hKey, LPCSTR lpSubKey, OpenKey& key)
{
    const std::optional<OpenKey> base = Resolve(hKey);
    if (!base)
        return ERROR_INVALID_HANDLE;
    std::string strJoined = base->strPath;
    if (lpSubKey != nullptr && lpSubKey[0] != '\0') {
        // Refused before joining, because the separator is added below.
        if (lpSubKey[0] == '\\')
            return ERROR_BAD_PATHNAME;
        strJoined += "\\";
        strJoined += lpSubKey;
    }
    key.hive = base->hive;
    // Below a predefined key the base path is empty, so "Software\App" arrives here as
    // "\Software\App" and relies on NormaliseKeyPath to accept the leading separator.
    if (!kv::platform::NormaliseKeyPath(strJoined, key.strPath))
        return ERROR_INVALID_PARAMETER;
    return ERROR_SUCCESS;
}

// Each call makes a separate handle, even for a key that is already open, and each needs its own
// RegCloseKey.
HKEY NewHandle(OpenKey key)
{
    KeyTable& table = Keys();
    std::lock_guard lock(table.m_mutex);
    const std::uintptr_t nHandle = table.m_nNext++;
    table.m_keys.emplace(nHandle, std::move(key));
    return reinterpret_cast<HKEY>(nHandle);
}

bool HasControlCharacter(LPCSTR psz)
{
    for (; psz != nullptr && *psz != '\0'; ++psz)
        if (static_cast<unsigned char>(*psz) < 0x20 || *psz == 0x7F)
            return true;
    return false;
}

}  // namespace

LONG RegOpenKeyEx(HKEY hKey, LPCSTR lpSubKey, DWORD, REGSAM, PHKEY phkResult)
{
    if (phkResult == nullptr)
        return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    OpenKey key;
    if (const LONG lError = SubKey(hKey, lpSubKey, key); lError != ERROR_SUCCESS)
        return lError;
    // Checked only at this moment; the key can vanish while the handle is open.
    if (!ReadHive(key.hive).KeyExists(key.strPath))
        return ERROR_FILE_NOT_FOUND;
    *phkResult = NewHandle(std::move(key));
    return ERROR_SUCCESS;
}

LONG RegCreateKeyEx(HKEY hKey, LPCSTR lpSubKey, DWORD, LPSTR, DWORD, REGSAM, const void*, PHKEY phkResult,
                    LPDWORD lpdwDisposition)
{
    if (phkResult == nullptr)
        return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    OpenKey key;
    if (const LONG lError = SubKey(hKey, lpSubKey, key); lError != ERROR_SUCCESS)
        return lError;
    DWORD dwDisposition = REG_OPENED_EXISTING_KEY;
    // Looking first means that opening an existing key does not rewrite the hive, so it needs no
    // right to write the file.
    if (!ReadHive(key.hive).KeyExists(key.strPath)) {
        const LONG lError = EditHive(key.hive, [&](CRegistryHive& data) {
            // Another process may have created the key since the look above; the disposition then
            // stays REG_OPENED_EXISTING_KEY.
            if (data.CreateKey(key.strPath))
                dwDisposition = REG_CREATED_NEW_KEY;
            return ERROR_SUCCESS;
        });
        if (lError != ERROR_SUCCESS)
            return lError;
    }
    if (lpdwDisposition != nullptr)
        *lpdwDisposition = dwDisposition;
    *phkResult = NewHandle(std::move(key));
    return ERROR_SUCCESS;
}

LONG RegQueryValueEx(HKEY hKey, LPCSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData)
{
    const std::optional<OpenKey> key = Resolve(hKey);
    if (!key)
        return ERROR_INVALID_HANDLE;
    // Without a size there is no telling how much the buffer holds.
    if (lpData != nullptr && lpcbData == nullptr)
        return ERROR_INVALID_PARAMETER;
    // Kept in a named local because pValue points into it.
    const CRegistryHive data = ReadHive(key->hive);
    const RegValue* pValue = data.FindValue(key->strPath, lpValueName != nullptr ? lpValueName : "");
    if (pValue == nullptr)
        return ERROR_FILE_NOT_FOUND;
    // Set before the size test, so the caller learns the type even with ERROR_MORE_DATA.
    if (lpType != nullptr)
        *lpType = pValue->dwType;
    const auto nSize = static_cast<DWORD>(pValue->strData.size());
    if (lpData != nullptr) {
        // For a value of 10 bytes and a buffer of 4, nothing is copied and *lpcbData becomes 10,
        // ready for a second call. A null lpData skips this test and gets the size with
        // ERROR_SUCCESS.
        if (*lpcbData < nSize) {
            *lpcbData = nSize;
            return ERROR_MORE_DATA;
        }
        std::memcpy(lpData, pValue->strData.data(), nSize);
    }
    if (lpcbData != nullptr)
        *lpcbData = nSize;
    return ERROR_SUCCESS;
}

LONG RegSetValueEx(HKEY hKey, LPCSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData)
{
    const std::optional<OpenKey> key = Resolve(hKey);
    if (!key)
        return ERROR_INVALID_HANDLE;
    // Null data is allowed with a size of 0 and stores an empty value.
    if ((lpData == nullptr && cbData > 0) || cbData > kMaxValueBytes || HasControlCharacter(lpValueName))
        return ERROR_INVALID_PARAMETER;
    RegValue value;
    value.strName = lpValueName != nullptr ? lpValueName : "";
    value.dwType = dwType;
    if (cbData > 0)
        value.strData.assign(reinterpret_cast<const char*>(lpData), cbData);
    return EditHive(key->hive, [&](CRegistryHive& data) {
        // The key may have been deleted after this handle was opened; a value must not be stored
        // under a missing key.
        if (!data.KeyExists(key->strPath))
            return ERROR_KEY_DELETED;
        // The value is moved out, so this edit can run only once.
        data.SetValue(key->strPath, std::move(value));
        return ERROR_SUCCESS;
    });
}

LONG RegDeleteValue(HKEY hKey, LPCSTR lpValueName)
{
    const std::optional<OpenKey> key = Resolve(hKey);
    if (!key)
        return ERROR_INVALID_HANDLE;
    const std::string strName = lpValueName != nullptr ? lpValueName : "";
    // Answers a missing value without starting an edit; the callback reports the same code if the
    // value disappears in between.
    if (ReadHive(key->hive).FindValue(key->strPath, strName) == nullptr)
        return ERROR_FILE_NOT_FOUND;
    return EditHive(key->hive, [&](CRegistryHive& data) {
        return data.DeleteValue(key->strPath, strName) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
}

LONG RegDeleteKey(HKEY hKey, LPCSTR lpSubKey)
{
    // A handle alone cannot name the key to delete; its parent's handle and a name are needed.
    if (lpSubKey == nullptr || lpSubKey[0] == '\0')
        return ERROR_INVALID_PARAMETER;
    OpenKey key;
    if (const LONG lError = SubKey(hKey, lpSubKey, key); lError != ERROR_SUCCESS)
        return lError;
    // An empty path is the hive itself, which cannot be deleted.
    if (key.strPath.empty())
        return ERROR_ACCESS_DENIED;
    const CRegistryHive current = ReadHive(key.hive);
    if (!current.KeyExists(key.strPath))
        return ERROR_FILE_NOT_FOUND;
    if (current.HasSubkeys(key.strPath))
        return ERROR_ACCESS_DENIED;
    return EditHive(key.hive, [&](CRegistryHive& data) {
        // Both tests are repeated because another process may have removed the key or added a
        // subkey since the first look.
        if (!data.KeyExists(key.strPath))
            return ERROR_FILE_NOT_FOUND;
        if (data.HasSubkeys(key.strPath))
            return ERROR_ACCESS_DENIED;
        // Handles open on this key stay in the table: queries through them then find no value, and
        // RegSetValueEx answers ERROR_KEY_DELETED.
        data.DeleteKey(key.strPath);
        return ERROR_SUCCESS;
    });
}

LONG RegCloseKey(HKEY hKey)
{
    // Predefined keys are not in the table, so closing them changes nothing and they stay usable.
    if (hKey == HKEY_LOCAL_MACHINE || hKey == HKEY_CURRENT_USER)
        return ERROR_SUCCESS;
    KeyTable& table = Keys();
    std::lock_guard lock(table.m_mutex);
    // Closing the same handle twice gives ERROR_INVALID_HANDLE the second time.
    return table.m_keys.erase(reinterpret_cast<std::uintptr_t>(hKey)) > 0 ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}
