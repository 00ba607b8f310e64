#!/usr/bin/env bash
# Makes the README's screenshots of the desktop front end offscreen: the main window, the
# moment-versus-field sweep editor with its preview, and the M(H) plot of the example loop.
#   scripts/screenshots.sh [BUILD_DIR] [OUT_DIR]     (defaults: build, docs)
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$src/build}")
out=$(realpath -m "${2:-$src/docs}")
host="$build/bin/orvx-host"
[ -x "$host" ] || { echo "screenshots: $host not built" >&2; exit 1; }
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/ORVXII/System" "$root/ORVXII/Calibration" "$out"
cp "$src"/examples/calibration/*.CFG "$src"/examples/calibration/*.qmap "$root/ORVXII/Calibration/"
printf 'COIL SERIAL = C1024\r\nMOTOR SERIAL = MT0815\r\n' > "$root/ORVXII/System/orvxII.ini"
cd "$src"
QT_QPA_PLATFORM=offscreen "$host" --root "$root" --time-scale 20 \
  --screenshots "$out" examples/data/mh_loop.dat
