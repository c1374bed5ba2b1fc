#!/usr/bin/env bash
# fuzz-smoke.sh BUILD_DIR SECONDS: runs every fuzz_* target for SECONDS on its seed corpus.
set -euo pipefail
BUILD=$1; SECS=$2
cd "$(dirname "$0")/.."
shopt -s nullglob
targets=("$BUILD"/tests/fuzz/fuzz_*)
passed=0; failed=0
for t in "${targets[@]}"; do
  [[ -x $t ]] || continue
  name=$(basename "$t")
  work=$(mktemp -d)
  seeds=tests/fuzz/corpus/$name
  args=("$work")
  [[ -d $seeds ]] && args+=("$seeds")
  if "$t" -max_total_time="$SECS" -rss_limit_mb=2048 -timeout=10 -print_final_stats=0 "${args[@]}" >"$work.log" 2>&1; then
    echo "fuzz $name: ok"; passed=$((passed+1))
  else
    echo "fuzz $name: FAILED"; tail -40 "$work.log"; failed=$((failed+1))
  fi
  rm -rf "$work" "$work.log"
done
echo "fuzz: $passed passed, $failed failed"
[[ $failed -eq 0 ]]
