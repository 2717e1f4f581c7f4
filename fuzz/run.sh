#!/usr/bin/env bash
# run.sh BUILD SECONDS: runs every fuzz target of BUILD on its seed corpus for SECONDS, in parallel
# (up to JOBS at a time), and prints each target's last status line; fails on any finding.
# New inputs go to BUILD/corpus/<target>, findings to BUILD/findings/<target>-*. FUZZ_SEED (default
# 1) fixes the mutations, so a clean run from the seed corpus stays clean when run again.
#
# An input that runs FUZZ_TIMEOUT seconds (default 30) is a finding (a timeout); one that runs
# FUZZ_SLOW seconds (default 5) is reported (slow-unit-*) without failing the run. Every input is
# small enough (plugin_classes.h: recipe_max_elements) that what a call may rightly do takes a
# few seconds at most (about 8 s under the sanitizers), so a longer call loops over a size alone.
# The summary lists the slow and timed-out inputs of this run. Seeds listed in fuzz/slow-seeds
# (known to run too long until a kernel is fixed) are left out of the fuzz run and only replayed,
# each reported as still too slow or as ready to be taken off the list; a target listed there as
# "timeouts <target>" may time out without failing the run (its timeouts are still listed).
set -uo pipefail
build=$1 seconds=$2 jobs=${JOBS:-$(nproc)} seed=${FUZZ_SEED:-1}
timeout=${FUZZ_TIMEOUT:-30} slow=${FUZZ_SLOW:-5}
src=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$build/corpus" "$build/findings" "$build/logs" "$build/known-slow"
stamp="$build/logs/started"
touch "$stamp"
known=$(grep -vE '^(#|$)' "$src/slow-seeds" | awk '$1 != "timeouts" {print $1}')
tolerated=" $(awk '$1 == "timeouts" {print $2}' "$src/slow-seeds" | tr '\n' ' ')"

# The seeds of each target but the known slow ones, in BUILD/seeds/<target>.
rm -rf "$build/seeds"
cp -r "$src/corpus" "$build/seeds"
for s in $known; do rm -f "$build/seeds/$s"; done

run() {
  local exe=$1 t=${1##*/fuzz_}
  mkdir -p "$build/corpus/$t"
  "$exe" -seed="$seed" -max_total_time="$seconds" -timeout="$timeout" -report_slow_units="$slow" \
    -rss_limit_mb=4096 -malloc_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$build/findings/$t-" \
    "$build/corpus/$t" "$build/seeds/$t" >"$build/logs/$t.log" 2>&1
  local rc=$? note=
  if [ $rc -ne 0 ] && [[ $tolerated == *" $t "* ]] && grep -q 'ERROR: libFuzzer: timeout' "$build/logs/$t.log"; then
    rc=0 note=" (a timeout, expected until its kernel is fixed: fuzz/slow-seeds)"
  fi
  printf '%-28s rc=%d %s%s\n' "$t" "$rc" "$(grep -E '^#[0-9]+' "$build/logs/$t.log" | tail -1)" "$note"
  return $rc
}
export -f run
export build seconds src seed timeout slow tolerated
ls "$build"/fuzz_* | xargs -P "$jobs" -I{} bash -c 'run {}'
rc=$?

# The known slow seeds, each once with the same limit; they never fail the run.
replay() {
  local s=$1 t=${1%%/*}
  local log="$build/known-slow/${s//\//-}.log"
  if "$build/fuzz_$t" -timeout="$timeout" -rss_limit_mb=4096 -malloc_limit_mb=4096 \
    -artifact_prefix="$build/known-slow/${t}-" "$src/corpus/$s" >"$log" 2>&1; then
    echo "known slow seed $s: now within ${timeout} s, take it off fuzz/slow-seeds"
  else
    echo "known slow seed $s: still past ${timeout} s or failing ($log)"
  fi
}
export -f replay
if [ -n "$known" ]; then
  echo
  printf '%s\n' $known | xargs -P "$jobs" -I{} bash -c 'replay {}'
fi

echo
found=$(find "$build/findings" -type f -newer "$stamp" | sort)
slow_units=$(grep -E 'slow-unit-' <<<"$found")
timeouts=$(grep -E 'timeout-' <<<"$found")
others=$(grep -vE 'slow-unit-|timeout-' <<<"$found")
echo "Slow inputs (over ${slow} s): $(grep -c . <<<"$slow_units")"
[ -n "$slow_units" ] && printf '  %s\n' $slow_units
echo "Timed-out inputs (over ${timeout} s): $(grep -c . <<<"$timeouts")"
[ -n "$timeouts" ] && printf '  %s\n' $timeouts
echo "Other findings: $(grep -c . <<<"$others")"
[ -n "$others" ] && printf '  %s\n' $others
exit $rc
