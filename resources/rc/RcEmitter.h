// Writes a ResourceScript as C++ tables for the resource loader (resources/ResourceData.h).
#pragma once

#include "resources/rc/RcModel.h"

#include <ostream>

namespace kv::rc {

void EmitCpp(const ResourceScript& script, std::ostream& out);

}  // namespace kv::rc
