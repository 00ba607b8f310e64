#!/usr/bin/env bash
# Install to Ready: wall time from the bench host's `install` until the option reports Ready, with every
# piece of hardware simulated and again over the CAN library's module rig on the virtual bus (the whole
# bring-up: probing, parameter tables, calibration, motor set-up), at time scale 1.
#   bench/install_to_ready.sh [BUILD_DIR] [RUNS]      (defaults: build, 5)
# The time runs from the host's start (its own start-up, a few milliseconds, included) to its READY line.
# Prints the median and the range over the runs.
# It measures, it never judges; run it on an otherwise quiet machine.
set -euo pipefail
build=${1:-build}
runs=${2:-5}
host="$build/bin/orvx-host"
[ -x "$host" ] || { echo "install_to_ready: $host not built" >&2; exit 1; }
lib=$(cd "$build/lib" 2>/dev/null && pwd)/libcancomm.so
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
src=$(cd "$(dirname "$0")/.." && pwd)
printf 'install %s\nready 300\nuninstall\n' 1 > "$root/sim.txt"
printf 'install %s\nready 300\nuninstall\n' 0 > "$root/rig.txt"

# One run: prints the seconds between the start of the install and the READY line.
once() {
  local script=$1 out="$root/out.txt"
  rm -rf "$root/base"
  mkdir -p "$root/base/ORVXII/System" "$root/base/ORVXII/Calibration"
  cp "$src"/examples/calibration/*.CFG "$src"/examples/calibration/*.qmap "$root/base/ORVXII/Calibration/"
  printf 'COIL SERIAL = C1024\r\nMOTOR SERIAL = MT0815\r\n' > "$root/base/ORVXII/System/orvxII.ini"
  : > "$out"
  "$host" --root "$root/base" script "$script" > "$out" 2>&1 &
  local pid=$! t0 t1=
  t0=$(date +%s.%N)
  for _ in $(seq 1 60000); do
    if grep -q '^READY' "$out" 2>/dev/null; then t1=$(date +%s.%N); break; fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.005
  done
  wait "$pid" || true
  [ -n "$t1" ] || { echo "install_to_ready: the option did not become ready" >&2; cat "$out" >&2; return 1; }
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f\n", b - a }'
}

report() {
  sort -n | awk -v what="$1" '{ v[NR] = $1 } END {
    printf "%-34s median %.3f s  (min %.3f, max %.3f, %d runs)\n", what, v[int((NR + 1) / 2)], v[1], v[NR], NR }'
}

for _ in $(seq 1 "$runs"); do once "$root/sim.txt"; done | report "simulated hardware"
for _ in $(seq 1 "$runs"); do
  ORVX_CAN_LIBRARY="$lib" ORVX_CAN_RIG=1 ORVX_CAN_CHANNEL=virtual:install-bench once "$root/rig.txt"
done | report "module rig on the virtual bus"
