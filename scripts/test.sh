#!/usr/bin/env bash
# Installs what is needed, then builds and runs the whole test suite: the release build with
# warnings as errors (g++), the address+undefined sanitizer build (clang, with the fuzz targets, which
# then run for a bounded time), the thread sanitizer build (g++), and the SocketCAN test in a small
# emulated guest. Each pass prints how long it took.
#   ORVX_QUICK=1   release build and its tests only
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

jobs=$(nproc)
# Most tests spend their time waiting on the option's and the rig's threads (a rig test uses a few
# per cent of a core), so twice as many run at once as there are cores; none asserts a duration.
test_jobs=${ORVX_TEST_JOBS:-$((2 * jobs))}
summary=""
run_preset() {
  local preset=$1
  shift
  local t0=$SECONDS
  echo "=== $preset build ==="
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j"$jobs"
  local t1=$SECONDS
  echo "=== $preset tests ==="
  ctest --preset "$preset" -j"${pass_test_jobs:-$test_jobs}" --timeout 600 "$@"
  echo "=== $preset: build $((t1 - t0)) s, tests $((SECONDS - t1)) s"
  summary+="$preset: build $((t1 - t0)) s, tests $((SECONDS - t1)) s"$'\n'
}

# The release pass also runs every test program whole (label `whole`), all its tests in one process,
# which catches state one test leaves for the next; the sanitizer passes run each test on its own.
# The rig fault cases (`whole_long`, ten minutes of waiting whole) run one per process only.
run_preset release -LE whole_long
if [ "${ORVX_QUICK:-0}" != "1" ]; then
  # The emulated-guest test runs once, in the release pass.
  run_preset asan -LE "vcan|whole"
  # The fuzz targets are built by the address-sanitizer pass (clang) and run on its libraries.
  t0=$SECONDS
  echo "=== fuzz ==="
  bash fuzz/run_all.sh build-asan "${ORVX_FUZZ_SECONDS:-15}"
  echo "=== fuzz: $((SECONDS - t0)) s"
  summary+="fuzz: $((SECONDS - t0)) s"$'\n'
  # The rig fault table runs on the rig's real-time averaging at time scale 1; under the thread
  # sanitizer's slowdown its module-restart case can miss its bounded waits, so it runs in the release
  # and address-sanitizer passes only.
  # Under the thread sanitizer the tests are mostly computing, not waiting: one per core there.
  pass_test_jobs=$jobs TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    run_preset tsan -LE "vcan|faults|whole"
fi
# The Python package's tests drive the release build's bench host. Debian's interpreter: it sees the
# packages install-deps.sh installed (a python3 earlier on PATH may not). A run that collects no
# tests ends with status 5 and fails here like any other.
t0=$SECONDS
echo "=== python ==="
ORVX_HOST="$PWD/build/bin/orvx-host" PYTHONPATH=python /usr/bin/python3 -m pytest -q python/tests
echo "=== python: $((SECONDS - t0)) s"
summary+="python: $((SECONDS - t0)) s"$'\n'
printf '%s' "$summary"
echo "all tests passed in $SECONDS s"
