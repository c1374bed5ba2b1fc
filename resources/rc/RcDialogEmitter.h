// Writes the dialog templates and menus of a script as the toolkit's template tables
// (resources/DialogTemplate.h) with their look-up functions.
#pragma once

#include "resources/rc/RcModel.h"

#include <ostream>

namespace kv::rc {

void EmitDialogTables(const ResourceScript& script, std::ostream& out);

}  // namespace kv::rc
