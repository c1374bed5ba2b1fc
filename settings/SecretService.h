// The desktop's Secret Service (GNOME Keyring, KWallet) for the saved mailbox password, keyed
// by scanner server and mailbox number. libsecret is loaded at run time, by the settings layer
// alone, and kept loaded for the rest of the process: the bus connection it opens keeps a thread
// of GLib's own that must not lose its code when the data source is unloaded. Every call waits
// at most kSecretWaitMs; a service that does not answer in time counts as absent.
#pragma once

#include <optional>
#include <string>

namespace kv::settings {

// What "SerialNo" holds when the password is in the keyring: never a scrambled form (those are
// hexadecimal digits only).
inline constexpr const char* kKeyringMarker = "keyring";

// The longest wait of one call on the Secret Service.
inline constexpr unsigned kSecretWaitMs = 3000;

// True when a session bus can be reached (DBUS_SESSION_BUS_ADDRESS, or $XDG_RUNTIME_DIR/bus)
// and libsecret can be loaded; KV_SECRET_SERVICE=off says no always (tests and headless use).
bool SecretServiceAvailable();

// Stores or replaces the password of the mailbox; false with strError on failure.
bool StoreMailboxSecret(const std::string& strServer, int nMailbox, const std::string& strPassword,
                        std::string& strError);
// The stored password, or nullopt (strError says why, empty when there simply is none).
std::optional<std::string> LookupMailboxSecret(const std::string& strServer, int nMailbox, std::string& strError);
// Removes the stored password; true also when there was none.
bool ClearMailboxSecret(const std::string& strServer, int nMailbox, std::string& strError);

}  // namespace kv::settings
