#!/usr/bin/env bash
# Builds the fuzz targets and runs every fuzz/fuzz_*.cpp target for a while. Exits non-zero when a
# target crashes or cannot be built.
#
#   fuzz/run_all.sh <build-dir> [seconds-per-target]   (default 20 s)
#
# A build folder that is already configured with ORVX_FUZZ=ON (the "asan" preset with clang is) is
# used as it is; any other folder is configured with the "fuzz" preset (clang, libFuzzer, optimised:
# the one for long runs by hand). JOBS sets the build jobs and PARALLEL how many targets run at once
# (both default to the number of processors).
#
# Inputs that a run finds interesting are kept in <build-dir>/fuzz-corpus/<target>; seeds checked in
# under fuzz/corpus/<target> are read too. A crashing input is written to <build-dir>/fuzz-artifacts/,
# each target's output to <build-dir>/fuzz-logs/<target>.log.
set -euo pipefail

if [[ $# -lt 1 ]]; then
  echo "usage: $0 <build-dir> [seconds-per-target]" >&2
  exit 2
fi
src=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
dir=$(cd "$1" && pwd)
seconds=${2:-20}
jobs=${JOBS:-$(nproc)}
parallel=${PARALLEL:-$(nproc)}

targets=()
for f in "$src"/fuzz/fuzz_*.cpp; do
  [[ -e $f ]] || continue
  targets+=("$(basename "$f" .cpp)")
done
if [[ ${#targets[@]} -eq 0 ]]; then
  echo "no fuzz targets in $src/fuzz" >&2
  exit 1
fi

if ! grep -q '^ORVX_FUZZ:BOOL=ON' "$dir/CMakeCache.txt" 2>/dev/null; then
  (cd "$src" && cmake --preset fuzz -B "$dir" >/dev/null)
fi
cmake --build "$dir" --target "${targets[@]}" -j "$jobs"

mkdir -p "$dir/fuzz-artifacts" "$dir/fuzz-logs"
run_one() {
  local t=$1
  local corpus=("$dir/fuzz-corpus/$t")
  mkdir -p "${corpus[0]}"
  [[ -d $src/fuzz/corpus/$t ]] && corpus+=("$src/fuzz/corpus/$t")
  # A fixed seed and a bounded number of runs make a CI run repeatable; the time bound caps slow
  # machines. FUZZ_SEED=0 and a larger FUZZ_RUNS explore further by hand.
  "$dir/bin/$t" -seed="${FUZZ_SEED:-1}" -runs="${FUZZ_RUNS:-200000}" -max_total_time="$seconds" \
    -print_final_stats=1 -artifact_prefix="$dir/fuzz-artifacts/$t-" "${corpus[@]}" \
    >"$dir/fuzz-logs/$t.log" 2>&1
}

# Targets run side by side, PARALLEL at a time; each one's verdict is read from its own exit status.
declare -A pids=()
status=0
finish() {
  local t=$1
  if wait "${pids[$t]}"; then
    echo "== $t: $(grep -m1 -o 'Done [0-9]* runs in [0-9]* second(s)' "$dir/fuzz-logs/$t.log" || echo done)"
  else
    echo "!! $t failed; see $dir/fuzz-artifacts/ and its log:" >&2
    tail -n 60 "$dir/fuzz-logs/$t.log" >&2
    status=1
  fi
  unset "pids[$t]"
}
order=()
echo "== fuzzing ${#targets[@]} targets, ${parallel} at a time, up to ${seconds} s each"
for t in "${targets[@]}"; do
  if [[ ${#order[@]} -ge $parallel ]]; then
    finish "${order[0]}"
    order=("${order[@]:1}")
  fi
  run_one "$t" &
  pids[$t]=$!
  order+=("$t")
done
for t in "${order[@]}"; do finish "$t"; done
exit $status
