// Reads a resource script (and the headers it #includes) into a ResourceScript.
#pragma once

#include "resources/rc/RcModel.h"

#include <string>

namespace kv::rc {

// Throws CRcError ("file:line: message") on any fault of the script: unknown statements,
// a string identifier used twice in one language, an identifier out of the 16-bit range.
ResourceScript ParseScript(const std::string& strPath);

}  // namespace kv::rc
