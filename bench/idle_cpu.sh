#!/usr/bin/env bash
# Idle cost of an installed, Ready option in the bench host: CPU time per second of wall time while
# the option sits idle for a while (poll timer, bus keep-alive timer and worker threads idling).
#   bench/idle_cpu.sh [BUILD_DIR] [SECONDS]     (defaults: build, 60)
# Prints the host process's user+system CPU seconds, the wall seconds and their ratio in percent of
# one core. Uses only /proc and the bench host; run it on an otherwise quiet machine.
set -euo pipefail
build=${1:-build}
seconds=${2:-60}
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
host="$build/bin/orvx-host"
[ -x "$host" ] || { echo "idle_cpu: $host not built" >&2; exit 1; }

script="$root/idle.txt"
printf 'install 1\nready 120\nsleep %s\nuninstall\n' "$((seconds + 10))" > "$script"

"$host" --root "$root/base" script "$script" > "$root/out.txt" 2>&1 &
pid=$!
# Wait until the option reports Ready, then measure across the sleep only.
for _ in $(seq 1 600); do
  grep -q '^READY' "$root/out.txt" 2>/dev/null && break
  sleep 0.1
done
grep -q '^READY' "$root/out.txt" || { echo "idle_cpu: option did not become ready" >&2; cat "$root/out.txt"; exit 1; }
ticks=$(getconf CLK_TCK)
cpu() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
c0=$(cpu); t0=$(date +%s.%N)
sleep "$seconds"
c1=$(cpu); t1=$(date +%s.%N)
wait "$pid" || true
awk -v c0="$c0" -v c1="$c1" -v t0="$t0" -v t1="$t1" -v hz="$ticks" 'BEGIN {
  cpu = (c1 - c0) / hz; wall = t1 - t0;
  printf "cpu %.3f s over %.1f s wall: %.3f %% of one core\n", cpu, wall, 100 * cpu / wall }'
