#!/usr/bin/env bash
# Soak: one bench-host process runs a host sequence for SECONDS of option time (default a day) at
# SCALE times real time (default 1000), the hardware simulated. The sequence repeats a block of AC and
# DC runs, a field and a temperature sweep, a locate step, a data-file switch, comments and platform
# moves, then waits out the rest of the block:
#   bench/soak.sh [BUILD_DIR] [SECONDS] [SCALE]
# SOAK_RIG=1 runs it on the CAN library's virtual module rig instead (the option installed for
# hardware); the rig runs at the same SCALE, and a day at 50 takes about half an hour.
# Prints the process's resident size, open descriptors and threads at the start, middle and end of the
# sequence. Exits 1 when the sequence fails, or when from the middle to the end the descriptors or
# threads changed or the resident size grew by more than RSS_TOLERANCE_KB (default 2048). The first
# half warms up (first data file, first run of each kind); the second half must be flat.
set -euo pipefail
build=${1:-build}
seconds=${2:-86400}
scale=${3:-1000}
tolerance=${RSS_TOLERANCE_KB:-2048}
host="$build/bin/orvx-host"
[ -x "$host" ] || { echo "soak: $host not built" >&2; exit 1; }
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
src=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$root/base/ORVXII/System" "$root/base/ORVXII/Calibration" "$root/data"
cp "$src"/examples/calibration/*.CFG "$src"/examples/calibration/*.qmap "$root/base/ORVXII/Calibration/"
printf 'COIL SERIAL = C1024\r\nMOTOR SERIAL = MT0815\r\n' > "$root/base/ORVXII/System/orvxII.ini"
# The sweep steps are offered to the host only with this machine switch (kept in the root's store).
printf 'registry machine SOFTWARE\\Veltrane\\ORVXII\\Configuration EnableMhMtDialogs 1\n' > "$root/switch.txt"
"$host" --root "$root/base" script "$root/switch.txt" > /dev/null

# About 30 minutes of option time a block (the runs and sweeps take some 4 of them); at least three
# blocks so that the middle sample falls between two whole blocks.
block=1800
blocks=$(( (seconds + block - 1) / block ))
((blocks < 3)) && blocks=3
wait_s=$(( seconds / blocks - 250 ))
((wait_s < 5)) && wait_s=5
seq="$root/soak.seq"
{
  echo "# soak: $blocks blocks"
  for ((b = 1; b <= blocks; b++)); do
    # Two data files taken in turn, the second and later visits appending.
    file="$root/data/soak_$((b % 2)).dat"
    append=$((b > 2 ? 1 : 0))
    echo "REM block $b"
    echo "ORV2DF \"$file\" 1 $append \"Soak\""
    echo "ORV2CM \"block $b\""
    echo "ORV2LS 4 40 0 0"
    echo "ORV2AD 0 1 0 2 40 1 3 1 1 \"A/C,0,0,0,0\""
    echo "ORV2AC 0 1 1 0 1 1 0 1 100 1  1 1 \"Amp 5\" \"Frq 100,1000\" \"A/C,0,0,0,0\""
    echo "ORV2MH 0 1 0 2 40 1 1 1 1  1 3 -500 0 500 50 1 11 50 0 2 0 0 1 0"
    echo "ORV2MT 0 1 0 2 40 1 1 1 1  300 290 10 1 6 2 0 2 0 1 0"
    echo "FIELD 1000 100"
    echo "TEMP 300 10"
    echo "WAITFOR FIELD TEMP"
    echo "ORV2CM \"block $b done\""
    echo "WAIT $wait_s"
  done
} > "$seq"

out="$root/soak.out"
hardware=()
if [[ ${SOAK_RIG:-0} == 1 ]]; then
  export ORVX_CAN_LIBRARY="$build/lib/libcancomm.so" ORVX_CAN_RIG=1 ORVX_CAN_CHANNEL="virtual:soak-$$"
  export ORVX_CAN_RIG_TIME_SCALE="$scale" ORVX_CAN_RIG_SAMPLE_MM=28.3
  [ -f "$ORVX_CAN_LIBRARY" ] || { echo "soak: $ORVX_CAN_LIBRARY not built" >&2; exit 1; }
  hardware=(--hardware)
fi
start=$(date +%s.%N)
rc=0
# SOAK_WRAP runs the host under a tool, e.g. SOAK_WRAP="heaptrack -o /tmp/soak" to see what grows.
read -r -a wrap <<< "${SOAK_WRAP:-}"
"${wrap[@]}" "$host" --root "$root/base" --time-scale "$scale" --resources "${hardware[@]}" run "$seq" > "$out" 2>&1 || rc=$?
end=$(date +%s.%N)
grep -E '^(start|middle|end) resources|^sequence' "$out" | sed 's/^/  /'
# Each option step's Value line follows its step line; the install's and uninstall's are not counted.
read -r steps refused < <(awk '/^step .*\): ORV2/ { opt = 1; next }
  /^Value=/ { if (opt) { n++; if ($0 != "Value=0") bad++ } opt = 0 } END { print n + 0, bad + 0 }' "$out")
# Rows of the two data files: the lines after "[Data]" and the column titles below it.
rows=$(cat "$root"/data/soak_*.dat 2>/dev/null | awk '/^\[Data\]/ { data = 1; titles = 1; next }
  data && titles { titles = 0; next } data && NF { n++ } END { print n + 0 }')
echo "  wall $(awk -v a="$start" -v b="$end" 'BEGIN{printf "%.1f", b - a}') s, $steps option steps, $refused refused, $rows data rows"
status=0
if ((rows == 0)); then
  echo "soak: no data rows were written" >&2
  status=1
fi
if ((rc != 0)) || ! grep -q '^sequence done' "$out"; then
  echo "soak: the sequence failed (exit $rc):" >&2
  grep -v '^step \|^Value=0\|point' "$out" | tail -20 >&2
  status=1
fi
if ((refused > 0)); then
  echo "soak: $refused option steps were refused:" >&2
  grep -B1 '^Value=[^0]' "$out" | grep -v '^sequence\|^--' | head -10 >&2
  status=1
fi
field() { sed -n "s/.*$1=\(-\?[0-9]*\).*/\1/p" <<< "$2"; }
middle=$(grep '^middle resources' "$out" || true)
last=$(grep '^end resources' "$out" || true)
if [[ -z $middle || -z $last ]]; then
  echo "soak: no resource samples" >&2
  exit 1
fi
if [[ $(field fds "$middle") != $(field fds "$last") || $(field threads "$middle") != $(field threads "$last") ]]; then
  echo "soak: descriptors or threads changed from the middle to the end" >&2
  status=1
fi
if (( $(field rss_kb "$last") - $(field rss_kb "$middle") > tolerance )); then
  echo "soak: resident size grew by more than $tolerance kB from the middle to the end" >&2
  status=1
fi
exit $status
