#!/usr/bin/env bash
# signal_call.sh OCTAVE MODULE_DIR SIGNAL K [DELAY]: runs long call K of long_calls.m in a child
# octave-cli (in a temporary folder), sends it SIGNAL (INT or TERM) DELAY seconds (default 1)
# after the call started, and prints what the child printed ("start T" before the call, "done"
# after it, "ended T" when the call ended early) and "sent T" and "exit T RC" (T: seconds since
# the epoch).
set -u
octave=$1 modules=$2 signal=$3 k=$4 delay=${5:-1}
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cat >"$dir/child.m" <<M
addpath('$modules'); addpath('$here');
calls = long_calls(); eval(calls{$k, 2});
printf('start %.6f\n', time()); fflush(stdout);
unwind_protect
  eval(calls{$k, 3});
  disp('done');
unwind_protect_cleanup
  printf('ended %.6f\n', time()); fflush(stdout);
end_unwind_protect
M
cd "$dir" || exit 1
"$octave" --no-gui --norc --quiet --no-history child.m >out 2>&1 &
pid=$!
for _ in $(seq 600); do grep -q '^start' out && break; sleep 0.05; done
sleep "$delay"
printf 'sent %s\n' "$(date +%s.%N)"
kill -"$signal" "$pid"
wait "$pid"
rc=$?
printf 'exit %s %d\n' "$(date +%s.%N)" "$rc"
cat out
