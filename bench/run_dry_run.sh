#!/usr/bin/env bash
# Dry run of the two default sweeps with every piece of hardware simulated and the option's clock
# running SCALE times faster than real time, through the bench host as a host sequence would run them:
#   the default moment-versus-field sweep   (ORV2MH, 61 planned points)
#   the default moment-versus-temperature sweep (ORV2MT, 25 planned points)
# Each sweep gets its own installation and data file; the default step lines are the ones a fresh command
# object of each class writes. For each sweep it prints the wall time of the step, the platform (option)
# time the step took, the ratio of the wall time to platform time / SCALE (1.00 = the scaled clock is
# faithful; above 1 is real work and stalls), and the data rows the sweep wrote beside the points planned.
#   bench/run_dry_run.sh [BUILD_DIR] [SCALE]      (defaults: build, 100)
# The rows at SCALE 1 are the reference: run it once with SCALE 1 (over five hours) to compare.
# It measures, it never judges; run it on an otherwise quiet machine.
set -euo pipefail
build=${1:-build}
scale=${2:-100}
host="$build/bin/orvx-host"
[ -x "$host" ] || { echo "run_dry_run: $host not built" >&2; exit 1; }

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
src=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$root/base/ORVXII/System" "$root/base/ORVXII/Calibration"
cp "$src"/examples/calibration/*.CFG "$src"/examples/calibration/*.qmap "$root/base/ORVXII/Calibration/"
printf 'COIL SERIAL = C1024\r\nMOTOR SERIAL = MT0815\r\n' > "$root/base/ORVXII/System/orvxII.ini"
# The sweep steps are offered to the host only with this machine switch.
switches='registry machine SOFTWARE\Veltrane\ORVXII\Configuration EnableMhMtDialogs 1'

# The default lines of both sweep steps, from fresh command objects.
cat > "$root/defaults.txt" <<EOF
$switches
install 2
ready 120
classes
new ORV2MH
filestring @1
new ORV2MT
filestring @2
uninstall
EOF
"$host" --root "$root/base" --time-scale "$scale" script "$root/defaults.txt" > "$root/defaults.out" 2>&1 || true
mh=$(grep -m1 '^ORV2MH ' "$root/defaults.out" || true)
mt=$(grep -m1 '^ORV2MT ' "$root/defaults.out" || true)
if ! grep -q ' ORV2MH ' "$root/defaults.out" || ! grep -q ' ORV2MT ' "$root/defaults.out" || [ -z "$mh" ] ||
  [ -z "$mt" ]; then
  echo "run_dry_run: the sweep steps are not available in this version (the option registers no ORV2MH/ORV2MT)" >&2
  sed 's/^/  /' "$root/defaults.out" >&2
  exit 1
fi

printf '%-7s %9s %12s %8s %6s %8s\n' "sweep" "wall s" "platform s" "ratio" "rows" "planned"
status=0
for sweep in MH MT; do
  line=$mh planned=61
  [ "$sweep" = MT ] && line=$mt planned=25
  data="$root/$sweep.dat"
  cat > "$root/$sweep.txt" <<EOF
$switches
install 2
ready 120
run ORV2DF "$data" 0 0 "dry run $sweep"
run ORV2LS 4 40 0 0
run $line
uninstall
EOF
  # Every output line with the wall-clock second it reached us.
  "$host" --root "$root/base" --time-scale "$scale" script "$root/$sweep.txt" 2>&1 |
    while IFS= read -r l; do printf '%s\t%s\n' "$(date +%s.%N)" "$l"; done > "$root/$sweep.tsv" || true
  # Wall time: from the Value line of the locate step (the sweep's run starts right after it) to the
  # Value line of the sweep's run (Value lines: install, data file, locate, sweep, uninstall).
  # Platform time: the option time since the run's start on the sweep's last progress line.
  read -r wall platform value < <(awk -F'\t' '
      $2 ~ /^Value=/ { v++; if (v == 3) t0 = $1; if (v == 4) { t1 = $1; val = substr($2, 7) } }
      $2 ~ /^DC point / { if (match($2, /elapsed [0-9.]+ s/)) el = substr($2, RSTART + 8, RLENGTH - 10) }
      END { if (t1 == "") { print "- - -"; exit } printf "%.2f %.1f %s\n", t1 - t0, el, val }' "$root/$sweep.tsv")
  rows=0
  # Data rows of DC points (measure type 2; the locate row is type 3).
  [ -f "$data" ] && rows=$(awk -F, '/^,/ && $21 == 2 { n++ } END { print n + 0 }' "$data")
  if [ "$wall" = "-" ] || [ "$value" != "0" ]; then
    printf '%-7s the step did not run (Value=%s):\n' "ORV2$sweep" "$value"
    grep -v '^[0-9.]*\tDC point' "$root/$sweep.tsv" | cut -f2 | sed 's/^/  /'
    status=1
    continue
  fi
  ratio=$(awk -v w="$wall" -v p="$platform" -v s="$scale" 'BEGIN { if (p > 0) printf "%.2f", w / (p / s); else print "-" }')
  printf '%-7s %9s %12s %8s %6s %8s\n' "ORV2$sweep" "$wall" "$platform" "$ratio" "$rows" "$planned"
done
echo "ratio: wall time / (platform time / $scale); rows: DC rows in the sweep's data file"
exit $status
