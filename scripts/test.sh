#!/usr/bin/env bash
# Installs dependencies, builds everything and runs every test:
#   1. the normal build and its CTest suite,
#   2. the address+undefined sanitizer build of the same tests,
#   3. the thread-sanitizer build of the threaded tests that do not use Qt,
#   4. a short smoke run of every libFuzzer target.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
JOBS=$(nproc)
export QT_QPA_PLATFORM=offscreen

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_WERROR=ON
cmake --build build -j"$JOBS"
ctest --test-dir build --output-on-failure -j"$JOBS" --timeout 300

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKV_WERROR=ON -DKV_SANITIZE=ON -DKV_BUILD_BENCH=OFF \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
cmake --build build-asan -j"$JOBS"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j"$JOBS" --timeout 600 -LE nosan

# Debian's Qt is not built with the thread sanitizer, which then cannot see the synchronisation
# inside Qt and reports every queued call to the UI thread as a race; the threads of our own
# that do not go through Qt (FTP connect and cancel, named objects, the log across processes,
# concurrent settings writes, the import) are checked here: the test programs labelled
# "threads", the only ones this build makes.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_WERROR=ON -DKV_TSAN=ON -DKV_BUILD_BENCH=OFF \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
cmake --build build-tsan -j"$JOBS" --target test_platform test_log test_mailbox_ftp test_mailbox_tool \
      settings_concurrent_test test_import_pages
TSAN_OPTIONS=halt_on_error=1 \
  ctest --test-dir build-tsan --output-on-failure -j"$JOBS" --timeout 600 -L threads

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_FUZZ=ON -DKV_BUILD_TESTS=ON \
      -DKV_BUILD_BENCH=OFF -DKV_BUILD_UI=OFF -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
cmake --build build-fuzz -j"$JOBS" --target fuzzers
bash scripts/fuzz-smoke.sh build-fuzz "${KV_FUZZ_SECONDS:-20}"
