#!/usr/bin/env bash
# Makes the example data files of examples/data/ on the CAN library's module rig (the physical
# instrument: known samples in the coils, measured back through the option) through the bench host:
#   mh_loop.dat            a ferromagnet's M(H) loop (the moment-versus-field sweep "ORV2MH")
#   chi_t_superconductor   chi'(T) and chi''(T) of a superconductor through its Tc (AC points)
#   chi_f_relaxation.dat   chi'(f) and chi''(f) of a relaxing sample (AC points, 10 Hz to 10 kHz)
#   scripts/make-example-data.sh [BUILD_DIR] [OUT_DIR]     (defaults: build, examples/data)
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$src/build}")
out=$(realpath -m "${2:-$src/examples/data}")
host="$build/bin/orvx-host"
[ -x "$host" ] || { echo "make-example-data: $host not built" >&2; exit 1; }
scale=${ORVX_EXAMPLE_TIME_SCALE:-20}
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
# An installation with the example coil set and motor, as the maker's installer would leave it.
mkdir -p "$root/ORVXII/System" "$root/ORVXII/Calibration" "$out"
cp "$src"/examples/calibration/*.CFG "$src"/examples/calibration/*.qmap "$root/ORVXII/Calibration/"
printf 'COIL SERIAL = C1024\r\nMOTOR SERIAL = MT0815\r\n' > "$root/ORVXII/System/orvxII.ini"
rm -f "$out"/mh_loop.dat "$out"/chi_f_sweep.dat "$out"/chi_t_superconductor.dat "$out"/chi_f_relaxation.dat
ac() {  # one AC point: drive (Oe), frequencies
  echo "run ORV2AC 0 1 1 0 1 1 0 1 100 1  1 1 \"Amp $1\" \"Frq $2\" \"A/C,0,0,0,0\""
}
{
  cat <<SCRIPT
# The sweep steps are offered to the host only with this machine switch.
registry machine SOFTWARE\Veltrane\ORVXII\Configuration EnableMhMtDialogs 1
# A ferromagnet: Ms = 5e-4 emu, Hc = 200 Oe, Hs = 300 Oe, Curie temperature 600 K.
sample ferromagnet Ms=5e-4 Hc=200 Hs=300 Tc=600
install 0
ready 600
locate dc
run ORV2DF "$out/mh_loop.dat" 0 0 "M(H) loop of a ferromagnet (Ms 5e-4 emu, Hc 200 Oe) on the module rig"
# The centre the scan found (the rig holds its sample at 28.3 mm) as a sequence step: its locate row
# goes into the file.
run ORV2LS 4 28.3 0 0
# +2000 -> 0 -> -2000 -> 0 -> +2000 Oe at 50 Oe/s, 41 points on the span (100 Oe apart), swept.
run ORV2MH 0 1 0 2 40 1 1 1 1  2 6 -2000 0 2000 50 1 41 100 0 2 0 0 1 0 "A/C,0,0,0,0"
field 0 200
sleep 60
# A superconductor of 0.01 cm3, Tc = 9.2 K, 0.3 K wide: chi' from -V/4pi to 0, chi'' peaking at Tc.
sample superconductor V=0.01 Tc=9.2 width=0.3
temp 6 20
sleep 960
run ORV2DF "$out/chi_t_superconductor.dat" 0 0 "chi(T) of a superconductor (V 0.01 cm3, Tc 9.2 K) on the module rig"
SCRIPT
  for t in 6 7 7.5 8 8.25 8.5 8.75 9 9.1 9.2 9.3 9.4 9.6 9.8 10 10.5 11 12; do
    echo "temp $t 20"
    echo "sleep 40"
    ac 2 1000
  done
  cat <<SCRIPT
# A relaxing sample: chi0 = 1e-5, chiinf = 1e-6 emu/Oe, tau = 2.1539e-5 s x e^(20 K / T), alpha = 0.2:
# at 10 K omega tau = 1 at 1000 Hz.
sample relaxation chi0=1e-5 chiinf=1e-6 tau0=2.1539e-5 Ea=20 alpha=0.2
temp 10 20
sleep 60
run ORV2DF "$out/chi_f_relaxation.dat" 0 0 "chi(f) of a relaxation (tau 1.59e-4 s at 10 K, alpha 0.2) on the module rig"
SCRIPT
  ac 5 "10,20,50,100,200,500,1000,2000,5000,10000"
  echo "sample"
  # The run stops its module after its last point: let it end before the option is removed.
  echo "sleep 30"
  echo "uninstall"
} > "$root/examples.txt"
ORVX_CAN_RIG=1 ORVX_CAN_CHANNEL=virtual:examples ORVX_CAN_RIG_TIME_SCALE="$scale" \
  "$host" --root "$root" --time-scale "$scale" script "$root/examples.txt"
ls -l "$out"/mh_loop.dat "$out"/chi_t_superconductor.dat "$out"/chi_f_relaxation.dat
# README's pictures of them (where the host renders plots; `scripts/screenshots.sh` makes the M(H) one).
if QT_QPA_PLATFORM=offscreen "$host" plot "$out/chi_f_relaxation.dat" -o "$src/docs/chi-f-plot.png"; then
  QT_QPA_PLATFORM=offscreen "$host" plot "$out/chi_t_superconductor.dat" -o "$src/docs/chi-t-plot.png" \
    --kind chi --x "Temperature"
  QT_QPA_PLATFORM=offscreen "$host" plot "$out/chi_f_relaxation.dat" -o "$src/docs/chi-cole-plot.png" \
    --x "AC X'" --y 'AC X"'
fi
