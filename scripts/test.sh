#!/usr/bin/env bash
# Installs what is needed, then builds and runs the whole test suite: the release build with
# warnings as errors, the address+undefined and thread sanitizer builds, the fuzz targets for a
# bounded time, and the SocketCAN test in a small emulated guest.
#   ORVX_QUICK=1   release build and its tests only
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

jobs=$(nproc)
run_preset() {
  local preset=$1
  shift
  echo "=== $preset build ==="
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j"$jobs"
  echo "=== $preset tests ==="
  ctest --preset "$preset" -j"$jobs" --timeout 600 "$@"
}

run_preset release
if [ "${ORVX_QUICK:-0}" != "1" ]; then
  # The emulated-guest test runs once, in the release pass.
  run_preset asan -LE vcan
  # The rig fault table runs on the rig's real-time averaging at time scale 1; under the thread
  # sanitizer's slowdown its module-restart case can miss its bounded waits, so it runs in the release
  # and address-sanitizer passes only.
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" run_preset tsan -LE "vcan|faults"
  if [ -x fuzz/run_all.sh ] || [ -f fuzz/run_all.sh ]; then
    echo "=== fuzz ==="
    bash fuzz/run_all.sh build-fuzz "${ORVX_FUZZ_SECONDS:-15}"
  fi
fi
echo "all tests passed"
