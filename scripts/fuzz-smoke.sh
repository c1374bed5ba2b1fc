#!/usr/bin/env bash
# fuzz-smoke.sh BUILD_DIR SECONDS: runs every fuzz_* target for SECONDS on its seed corpus,
# as many at once as there are cores.
set -euo pipefail
BUILD=$1; SECS=$2
cd "$(dirname "$0")/.."
shopt -s nullglob
JOBS=${KV_FUZZ_JOBS:-$(nproc)}
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

run_one() {
  local t=$1 name work seeds
  name=$(basename "$t")
  work=$(mktemp -d)
  seeds=tests/fuzz/corpus/$name
  local args=("$work")
  [[ -d $seeds ]] && args+=("$seeds")
  if "$t" -max_total_time="$SECS" -rss_limit_mb=2048 -timeout=10 -print_final_stats=0 "${args[@]}" >"$logs/$name.log" 2>&1; then
    echo ok >"$logs/$name.status"
  else
    echo failed >"$logs/$name.status"
  fi
  rm -rf "$work"
}

targets=()
for t in "$BUILD"/tests/fuzz/fuzz_*; do
  [[ -x $t && -f $t ]] && targets+=("$t")
done
running=0
for t in "${targets[@]}"; do
  run_one "$t" &
  running=$((running+1))
  if ((running >= JOBS)); then wait -n; running=$((running-1)); fi
done
wait

passed=0; failed=0
for t in "${targets[@]}"; do
  name=$(basename "$t")
  if [[ $(cat "$logs/$name.status" 2>/dev/null) == ok ]]; then
    echo "fuzz $name: ok"; passed=$((passed+1))
  else
    echo "fuzz $name: FAILED"; tail -40 "$logs/$name.log"; failed=$((failed+1))
  fi
done
echo "fuzz smoke: $passed targets clean, $failed failed"
[[ $failed -eq 0 ]]
