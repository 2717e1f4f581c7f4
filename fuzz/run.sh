#!/usr/bin/env bash
# run.sh BUILD SECONDS: runs every fuzz target of BUILD on its seed corpus for SECONDS, in parallel
# (up to JOBS at a time), and prints each target's last status line; fails on any finding.
# New inputs go to BUILD/corpus/<target>, findings to BUILD/findings/<target>-*. FUZZ_SEED (default
# 1) fixes the mutations, so a clean run from the seed corpus stays clean when run again.
set -uo pipefail
build=$1 seconds=$2 jobs=${JOBS:-$(nproc)} seed=${FUZZ_SEED:-1}
src=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$build/corpus" "$build/findings" "$build/logs"
run() {
  local exe=$1 t=${1##*/fuzz_}
  mkdir -p "$build/corpus/$t"
  # -timeout: an input may rightly ask for billions of candidates (recipe arrays of 64K elements
  # selecting rows of 64K entries take tens of seconds under the sanitizers), so only a call
  # that runs for minutes counts as a hang.
  "$exe" -seed="$seed" -max_total_time="$seconds" -timeout=300 -rss_limit_mb=4096 -malloc_limit_mb=4096 \
    -print_final_stats=1 -artifact_prefix="$build/findings/$t-" \
    "$build/corpus/$t" "$src/corpus/$t" >"$build/logs/$t.log" 2>&1
  local rc=$?
  printf '%-28s rc=%d %s\n' "$t" "$rc" "$(grep -E '^#[0-9]+' "$build/logs/$t.log" | tail -1)"
  return $rc
}
export -f run
export build seconds src seed
ls "$build"/fuzz_* | xargs -P "$jobs" -I{} bash -c 'run {}'
