#!/usr/bin/env bash
# Installs dependencies, builds, and runs the product's main job on its built-in defaults:
# kv-host, a minimal TWAIN application, loads the data source through our test DSM, opens it,
# prints its identity and closes it. The source's system, user and runtime folders point into
# build/demo, so nothing outside the build tree is touched; the debug log is switched on there
# and printed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"

demo="$PWD/build/demo"
rm -rf "$demo"
mkdir -p "$demo/system" "$demo/user" "$demo/run"
export KV_SYSTEM_DIR="$demo/system" KV_USER_DIR="$demo/user" KV_RUNTIME_DIR="$demo/run"
printf '[DebugLog]\r\nMode=7\r\nPath=%s\r\n' "$KV_SYSTEM_DIR" > "$KV_SYSTEM_DIR/QalTwDebug.ini"

echo
echo "== kv-host: open the data source through the test DSM =="
./build/tools/kv-host/kv-host

echo
echo "== exports of $(ls build/twain/*.ds) =="
nm -D --defined-only build/twain/*.ds

if [[ -s "$KV_SYSTEM_DIR/QalTwDS.log" ]]; then
  echo
  echo "== debug log ($KV_SYSTEM_DIR/QalTwDS.log) =="
  tr -d '\r' < "$KV_SYSTEM_DIR/QalTwDS.log"
fi
