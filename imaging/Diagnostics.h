// Where the library's diagnostic lines go: a sink that the caller gives the object that
// writes them (the data source gives one that writes to its debug log).  Without a sink the
// lines are dropped; the library never writes to the host's standard output or error.
#pragma once

#include <functional>
#include <string_view>

namespace kv::imaging {

// Receives one line of text, without its line end.
using DiagnosticSink = std::function<void(std::string_view strLine)>;

}  // namespace kv::imaging
