// Counters shared by the manager's parts.
#pragma once

namespace kv::testdsm {
void CountLoad();
void CountUnload();
}  // namespace kv::testdsm
