// Writes a ResourceScript as C++ tables for the resource loader (ui/ResourceData.h).
#pragma once

#include "ui/rc/RcModel.h"

#include <ostream>

namespace kv::rc {

void EmitCpp(const ResourceScript& script, std::ostream& out);

}  // namespace kv::rc
