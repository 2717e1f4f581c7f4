#!/usr/bin/env bash
# sigterm_test.sh OCTAVE MODULE_DIR: SIGTERM (as `timeout` or `kill` send it) one second into
# each long call of long_calls.m ends the call and its Octave, which exits as Octave does on
# SIGTERM ("caught signal Terminated"), not by a crash, within a few seconds of the signal: Octave
# defers the signal while a compiled call runs, so a call that never asks would keep it alive
# for tens of seconds.
set -u
octave=$1 modules=$2
here=$(cd "$(dirname "$0")" && pwd)
calls=$(grep -c "^    '" "$here/long_calls.m")
failed=0
for k in $(seq "$calls"); do
  out=$("$here/signal_call.sh" "$octave" "$modules" TERM "$k")
  sent=$(sed -n 's/^sent //p' <<<"$out") exit_line=$(grep '^exit ' <<<"$out")
  read -r _ ended rc <<<"$exit_line"
  after=$(awk -v a="$ended" -v b="$sent" 'BEGIN { printf "%.3f", a - b }')
  why=
  grep -q '^start' <<<"$out" || why="the call did not start"
  grep -q '^done' <<<"$out" && why="the call ran to its end"
  grep -q 'caught signal Terminated' <<<"$out" || why="${why:-Octave did not take the signal}"
  [ "$rc" -ge 128 ] && why="${why:-Octave died of signal $((rc - 128))}"
  awk -v t="$after" 'BEGIN { exit !(t < 5) }' || why="${why:-Octave exited $after s after the signal}"
  if [ -n "$why" ]; then
    printf 'FAIL call %d: %s\n%s\n' "$k" "$why" "$out"
    failed=1
  else
    printf 'ok call %d: Octave exited %s s after SIGTERM (rc %d)\n' "$k" "$after" "$rc"
  fi
done
exit "$failed"
