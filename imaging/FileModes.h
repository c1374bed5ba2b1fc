// How the library's files and the codec's streams are opened and positioned.
#pragma once

#include <cstdint>

namespace kv::imaging {

// Read, write, or both.  Writing never truncates; a codec stream flushes only when it writes.
enum class OpenMode : int32_t { Read = 1, Write = 2, ReadWrite = 3 };

// Begin counts from the start of the data (a codec stream's data start), Current from the
// position, End from the end (for a codec stream over memory: from its last byte).
enum class SeekOrigin : int32_t { Begin = 1, End = 2, Current = 3 };

}  // namespace kv::imaging
