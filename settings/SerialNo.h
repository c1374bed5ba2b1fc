// The stored form of the saved mailbox password ("SerialNo"): lowercase hexadecimal pairs,
// a random start pair followed by one pair per password character. Each character is
// chained to the pair before it and mixed with the user's own secret key (UserKey.h), so
// the stored text alone does not give the password away.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kv::settings {

inline constexpr std::size_t kSerialKeySize = 32;
using SerialKey = std::array<std::uint8_t, kSerialKeySize>;

// Room for the decoded password: longer stored values are cut to this many characters.
inline constexpr std::size_t kMaxSavedPasswordChars = 27;

// Scrambles the password; nStart (below 255) is the value of the first pair.
std::string ScramblePassword(std::string_view strPassword, const SerialKey& key, std::uint8_t nStart);

// Decodes the pairs in order up to the first incomplete pair (or a character that is not a
// lowercase hexadecimal digit), a decoded zero character, or the room of the password.
std::string UnscramblePassword(std::string_view strSerial, const SerialKey& key);

}  // namespace kv::settings
