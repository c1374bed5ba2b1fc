// The user's own secret key for the saved password: random bytes kept in a file of the
// per-user folder that only the user can read (mode 0600), created on first use.
#pragma once

#include "settings/SerialNo.h"

#include <optional>
#include <string>

namespace kv::settings {

// File name of the key inside the per-user folder.
inline constexpr const char* kUserKeyFileName = "SerialNo.key";

// Fills the block with bytes from the system's random source; false when none is available.
bool GetRandomBytes(void* pBuffer, std::size_t nSize);

// A random value below nBound (nBound > 0), without modulo bias; nullopt when no random
// source is available.
std::optional<unsigned> GetRandomBelow(unsigned nBound);

// Reads the key of the per-user folder strUserDir; with bCreate, a missing key (and folder)
// is created first. A key file that is not a regular file of this user, can be read by
// others or is malformed is refused. On failure strError says why.
std::optional<SerialKey> LoadUserKey(const std::string& strUserDir, bool bCreate, std::string& strError);

}  // namespace kv::settings
