#!/usr/bin/env bash
# Installs what is needed, builds the bench host and what it loads (release configuration) and runs
# the demo through it: the option on the CAN library's module rig (no hardware needed).
#   scripts/demo.sh [DATA_FOLDER]    the demo's data file goes there (default ./orvx-demo-data); the
#                                    installation itself is a temporary folder removed at the end
set -euo pipefail
data=$(realpath -m "${1:-orvx-demo-data}")
cd "$(dirname "$0")/.."
ORVX_WITH_VCAN=0 bash scripts/install-deps.sh
cmake --preset release >/dev/null
# Only what the demo runs: the bench host (and the names it also runs under), the plug-in, the CAN
# library and the simulated ZNTA controller library. The test programs are most of a full build and
# are left to scripts/test.sh. Each step is printed as it finishes, with the seconds gone so far.
echo "demo: building the bench host, the plug-in and the libraries it loads (a few minutes the first time)"
NINJA_STATUS="[%f/%t %es] " cmake --build build -j"$(nproc)" --target orvx-host orvx cancomm zntacomm
echo "demo: running the demo"
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
# An installation with the example coil set and motor, as the maker's installer would leave it.
mkdir -p "$root/ORVXII/System" "$root/ORVXII/Calibration"
cp examples/calibration/*.CFG examples/calibration/*.qmap "$root/ORVXII/Calibration/"
printf 'COIL SERIAL = C1024\r\nMOTOR SERIAL = MT0815\r\n' > "$root/ORVXII/System/orvxII.ini"
build/bin/orvx-host --root "$root" --time-scale 20 demo "$data"
