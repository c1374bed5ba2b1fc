// The files behind named objects: one file per object in the user's runtime folder, which
// only that user can write, so another local user can neither reach nor block them.
#pragma once

#include "platform/WinTypes.h"

#include <memory>
#include <mutex>
#include <string>

namespace kv::platform {

// An open named-object file. Opened without following symbolic links, never truncated,
// created with mode 0600 (read-only when the file's permissions allow no more; locks work on
// read-only files too).
struct NamedObjectFile {
    int m_fd = -1;
    bool m_bWritable = false;
    ~NamedObjectFile();
};

// Opens (creating when missing) the file of the named object of the given kind ("mutex",
// "event"). Answers 0 or a Win32 error code.
LONG OpenNamedObjectFile(const char* pszKind, const char* pszName, NamedObjectFile& file);

// The path of a named object's file: the runtime folder, "kv-<kind>-" and the name with every
// byte outside [A-Za-z0-9._-] written as %XX; a long name is shortened and a hash of it added.
std::string NamedObjectPath(const char* pszKind, const char* pszName);

// The byte at offset 0 holds the object's state ('1' set or owned, '0' otherwise).
bool ReadStateByte(int fd);
void WriteStateByte(int fd, bool bSet);

}  // namespace kv::platform
