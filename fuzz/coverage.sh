#!/usr/bin/env bash
# coverage.sh COVBUILD [FUZZBUILD]: what the fuzz corpora reach. COVBUILD is a build of fuzz/ with
# -DFUZZ_COVERAGE=ON. Every fuzz target replays its seed corpus (fuzz/corpus/<target>, but for the
# seeds of fuzz/slow-seeds) and what a fuzz run in FUZZBUILD found (FUZZBUILD/corpus/<target>,
# when present) once (-runs=0); the profiles are merged and reported per file for core/,
# gateway/ and plugins/, and every line of core/ and gateway/ that no target reaches is listed in COVBUILD/uncovered.txt, printed last.
# Tools: LLVM_PROFDATA (default llvm-profdata-14) and LLVM_COV (default llvm-cov-14).
set -euo pipefail
cov=$(cd "$1" && pwd) fuzzbuild=${2:-}
src=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$src/.." && pwd)
profdata=${LLVM_PROFDATA:-llvm-profdata-14} llvmcov=${LLVM_COV:-llvm-cov-14}
jobs=${JOBS:-6}
[ -n "$fuzzbuild" ] && fuzzbuild=$(cd "$fuzzbuild" 2>/dev/null && pwd || echo "$fuzzbuild")

rm -rf "$cov/profiles" "$cov/replay" "$cov/seeds"
mkdir -p "$cov/profiles" "$cov/replay"
# The seeds but those run.sh leaves out as known to run too long (fuzz/slow-seeds).
cp -r "$src/corpus" "$cov/seeds"
for s in $(grep -vE '^(#|$)' "$src/slow-seeds" | awk '{print $1}'); do rm -f "$cov/seeds/$s"; done
replay() {
  local exe=$1 t=${1##*/fuzz_}
  local dirs=("$cov/seeds/$t")
  [ -n "$fuzzbuild" ] && [ -d "$fuzzbuild/corpus/$t" ] && dirs+=("$fuzzbuild/corpus/$t")
  # %p: one file a process; %m: one a binary, as every plug-in module writes its own besides
  # the fuzzer's. No leak check: the profile runtime of an unloaded module leaves its file name
  # behind (the fuzz runs check for leaks).
  LLVM_PROFILE_FILE="$cov/profiles/$t-%p-%m.profraw" ASAN_OPTIONS=detect_leaks=0 \
    "$exe" -runs=0 -timeout=60 -rss_limit_mb=4096 -malloc_limit_mb=4096 \
    -artifact_prefix="$cov/replay/$t-" "${dirs[@]}" \
    >"$cov/replay/$t.log" 2>&1
  local rc=$?
  printf '%-28s rc=%d %s inputs\n' "$t" "$rc" \
    "$(grep -oE 'INITED.*corp: [0-9]+' "$cov/replay/$t.log" | grep -oE '[0-9]+$' | tail -1)"
  return $rc
}
export -f replay
export cov src fuzzbuild
echo "Replaying the corpora:"
ls "$cov"/fuzz_* | xargs -P "$jobs" -I{} bash -c 'replay {}'

"$profdata" merge -sparse "$cov"/profiles/*.profraw -o "$cov/merged.profdata"
objects=()
for f in "$cov"/fuzz_* "$cov"/modules/*.so; do
  if [ ${#objects[@]} -eq 0 ]; then objects=("$f"); else objects+=(-object "$f"); fi
done
args=(-instr-profile="$cov/merged.profdata" "${objects[@]}")
# llvm-cov warns of "functions with mismatched data": the harnesses' own functions
# (LLVMFuzzerTestOneInput, plugin_fuzz.cpp's helpers) differ between the binaries under one name.
# core/ and gateway/ are compiled once into every binary, so their counts are not affected.

echo
"$llvmcov" report "${args[@]}" "$root/core" "$root/gateway" "$root/plugins" | tee "$cov/report.txt"

# Lines with a count of 0, as file:line: source. llvm-cov prints each file after a line holding
# its path and a colon, its lines as "  line|  count|source".
"$llvmcov" show "${args[@]}" -show-line-counts -use-color=false "$root/core" "$root/gateway" |
  awk -v root="$root/" '
    /^\/.*:$/ { file = substr($0, 1, length($0) - 1); sub(root, "", file); next }
    match($0, /^ *[0-9]+\| *0\|/) {
      split($0, f, "|"); line = f[1]; gsub(/ /, "", line)
      text = substr($0, RLENGTH + 1)
      print file ":" line ": " text
    }' >"$cov/uncovered.txt"
echo
echo "Lines of core/ and gateway/ no target reaches ($(wc -l <"$cov/uncovered.txt")), in $cov/uncovered.txt:"
cat "$cov/uncovered.txt"
