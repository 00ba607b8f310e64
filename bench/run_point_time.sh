#!/usr/bin/env bash
# Wall time per DC point and per AC one-point point, at time scale 1 with every piece of hardware
# simulated, split into
#   averaging+waits  the module's averaging and the waits the runs prescribe (status polls, the
#                    interval between DC point starts), with scheduling delays: the point less the work,
#   work             what the option computes and writes: CPU seconds of the host process per point,
#                    less what the installed option burns when it sits idle (timers, idle threads).
# The averaging time the commands ask for (1 s) is printed beside them.
#   bench/run_point_time.sh [BUILD_DIR] [POINTS]      (defaults: build, 10)
# Timing and CPU are taken when each point's progress line reaches the host's output (it prints them as
# it pumps, every 25 ms), averaged over the points. The first point of each run (start-up: motor settling,
# nulling) is left out. Run it on an otherwise quiet machine; it measures, it never judges.
set -euo pipefail
build=${1:-build}
points=${2:-10}
host="$build/bin/orvx-host"
[ -x "$host" ] || { echo "run_point_time: $host not built" >&2; exit 1; }
[ "$points" -ge 3 ] || { echo "run_point_time: POINTS must be 3 or more" >&2; exit 1; }

pid=
root=$(mktemp -d)
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$root"' EXIT
src=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$root/base/ORVXII/System" "$root/base/ORVXII/Calibration"
cp "$src"/examples/calibration/*.CFG "$src"/examples/calibration/*.qmap "$root/base/ORVXII/Calibration/"
printf 'COIL SERIAL = C1024\r\nMOTOR SERIAL = MT0815\r\n' > "$root/base/ORVXII/System/orvxII.ini"

idle=10
cat > "$root/script.txt" <<EOF
install 1
ready 120
run ORV2DF "$root/bench.dat" 0 0 "point time"
locate touchdown
datafile
sleep $idle
datafile
run ORV2AD 0 1 0 2 40 1 $points 1 1 "A/C,0,0,0,0"
run ORV2AC 0 1 $points 0 1 1 0 1 100 1  1 1 "Amp 5" "Frq 1000" "A/C,0,0,0,0"
uninstall
EOF

: > "$root/out.txt"
"$host" --root "$root/base" --time-scale 1 script "$root/script.txt" > "$root/out.txt" 2>&1 &
pid=$!
ticks=$(getconf CLK_TCK)

# One record per output line: wall seconds, CPU ticks of the host, the line.
tail -n +1 -f --pid="$pid" "$root/out.txt" | while IFS= read -r line; do
  cpu=$(awk '{print $14 + $15}' "/proc/$pid/stat" 2>/dev/null || echo -1)
  printf '%s\t%s\t%s\n' "$(date +%s.%N)" "$cpu" "$line"
done > "$root/trace.tsv" || true
wait "$pid" || { echo "run_point_time: the bench host failed" >&2; cat "$root/out.txt" >&2; exit 1; }

awk -F'\t' -v n="$points" -v tck="$ticks" -v idle="$idle" '
  $3 ~ /^datafile / { d++; if (d == 1) { w0 = $1; c0 = $2 } else if (d == 2) { idleCpu = ($2 - c0) / tck / ($1 - w0) } }
  $3 ~ /^(DC|AC) point / {
    split($3, f, " "); kind = f[1]; split(f[3], pn, "/"); k = pn[1] + 0
    if (k == 1) { first[kind] = $1; cpu1[kind] = $2 }
    if (k == n) { last[kind] = $1; cpuN[kind] = $2 }
  }
  END {
    if (idleCpu == "") { print "run_point_time: no idle window seen" > "/dev/stderr"; exit 1 }
    printf "idle CPU of the installed option: %.2f %% of one core\n", idleCpu * 100
    printf "%-4s %10s %10s %16s %10s %8s\n", "run", "point s", "averaging", "averaging+waits", "work", "work %"
    for (kind in first) {
      if (!(kind in last)) { printf "%s: run did not finish its %d points\n", kind, n; continue }
      per = (last[kind] - first[kind]) / (n - 1)
      if (per < 0.005) { printf "%-4s %10.3f   (the points came without waiting)\n", kind, per; continue }
      work = (cpuN[kind] - cpu1[kind]) / tck / (n - 1) - idleCpu * per
      if (work < 0) work = 0
      printf "%-4s %10.3f %10.3f %16.3f %10.3f %7.2f%%\n", kind, per, 1.0, per - work, work, 100 * work / per
    }
    print "averaging: what the command asks the module for; averaging+waits: the point less the work, i.e."
    print "the average of the module and the waits the run prescribes (status polls, the interval between DC"
    print "point starts). A simulated module has its result at once, so the waits carry the whole point."
  }' "$root/trace.tsv"
