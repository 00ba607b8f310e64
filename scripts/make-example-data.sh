#!/usr/bin/env bash
# Makes the example data files of examples/data/ with the simulated option through the bench host:
# an M(H) loop (the default moment-versus-field sweep) and a χ(f) sweep (AC points at ten frequencies).
#   scripts/make-example-data.sh [BUILD_DIR] [OUT_DIR]     (defaults: build, examples/data)
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$src/build}")
out=$(realpath -m "${2:-$src/examples/data}")
host="$build/bin/orvx-host"
[ -x "$host" ] || { echo "make-example-data: $host not built" >&2; exit 1; }
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
# An installation with the example coil set and motor, as the maker's installer would leave it.
mkdir -p "$root/ORVXII/System" "$root/ORVXII/Calibration" "$out"
cp "$src"/examples/calibration/*.CFG "$src"/examples/calibration/*.qmap "$root/ORVXII/Calibration/"
printf 'COIL SERIAL = C1024\r\nMOTOR SERIAL = MT0815\r\n' > "$root/ORVXII/System/orvxII.ini"
rm -f "$out/mh_loop.dat" "$out/chi_f_sweep.dat"
cat > "$root/examples.txt" <<SCRIPT
# The sweep steps are offered to the host only with this machine switch.
registry machine SOFTWARE\Veltrane\ORVXII\Configuration EnableMhMtDialogs 1
install 2
ready 120
run ORV2DF "$out/mh_loop.dat" 0 0 "M(H) loop, simulated"
run ORV2LS 4 40 0 0
run ORV2MH 0 1 0 2 40 1 1 1 1 1 6 -5000 0 5000 10 1 25 50 0 2 0 0 1 0 "A/C,1,10,10,0" "Q/M,0,"
field 0 200
sleep 60
run ORV2DF "$out/chi_f_sweep.dat" 0 0 "chi(f) sweep, simulated"
run ORV2AC 0 1 1 0 1 1 0 1 100 1  1 1 "Amp 5" "Frq 10,20,50,100,200,500,1000,2000,5000,9000" "A/C,0,0,0,0"
uninstall
SCRIPT
"$host" --root "$root" --time-scale "${ORVX_EXAMPLE_TIME_SCALE:-100}" script "$root/examples.txt"
ls -l "$out"/mh_loop.dat "$out"/chi_f_sweep.dat
