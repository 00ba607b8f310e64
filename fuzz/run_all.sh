#!/usr/bin/env bash
# Builds the fuzz targets (the "fuzz" preset: clang with libFuzzer) into a build folder and runs every
# fuzz/fuzz_*.cpp target for a while. Exits non-zero when a target crashes or cannot be built.
#
#   fuzz/run_all.sh <build-dir> [seconds-per-target]   (default 20 s; JOBS sets the build jobs, default 2)
#
# Inputs that a run finds interesting are kept in <build-dir>/fuzz-corpus/<target>; seeds checked in
# under fuzz/corpus/<target> are read too. A crashing input is written to <build-dir>/fuzz-artifacts/.
set -euo pipefail

if [[ $# -lt 1 ]]; then
  echo "usage: $0 <build-dir> [seconds-per-target]" >&2
  exit 2
fi
src=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
dir=$(cd "$1" && pwd)
seconds=${2:-20}
jobs=${JOBS:-2}

targets=()
for f in "$src"/fuzz/fuzz_*.cpp; do
  [[ -e $f ]] || continue
  targets+=("$(basename "$f" .cpp)")
done
if [[ ${#targets[@]} -eq 0 ]]; then
  echo "no fuzz targets in $src/fuzz" >&2
  exit 1
fi

(cd "$src" && cmake --preset fuzz -B "$dir" >/dev/null)
cmake --build "$dir" --target "${targets[@]}" -j "$jobs"

status=0
mkdir -p "$dir/fuzz-artifacts"
for t in "${targets[@]}"; do
  corpus=("$dir/fuzz-corpus/$t")
  mkdir -p "${corpus[0]}"
  [[ -d $src/fuzz/corpus/$t ]] && corpus+=("$src/fuzz/corpus/$t")
  echo "== $t (${seconds} s)"
  # A fixed seed and a bounded number of runs make a CI run repeatable; the time bound caps slow
  # machines. FUZZ_SEED=0 and a larger FUZZ_RUNS explore further by hand.
  if ! "$dir/bin/$t" -seed="${FUZZ_SEED:-1}" -runs="${FUZZ_RUNS:-200000}" -max_total_time="$seconds" \
      -print_final_stats=1 \
      -artifact_prefix="$dir/fuzz-artifacts/$t-" "${corpus[@]}"; then
    echo "!! $t failed; see $dir/fuzz-artifacts/" >&2
    status=1
  fi
done
exit $status
