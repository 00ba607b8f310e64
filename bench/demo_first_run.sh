#!/usr/bin/env bash
# Wall time of a newcomer's first run: a clean clone of this repository, then scripts/demo.sh, until the
# demo prints its first line. Package installation is not counted: the packages are installed (or found
# present) before the clock starts, and demo.sh then finds nothing to install.
#   bench/demo_first_run.sh [REPOSITORY]   default: the repository this script is in (its committed
#                                          HEAD; uncommitted changes are not part of a clone)
# Prints every line of the run with the seconds since the clone started, then the figures. The clone
# (with its build folder) is removed at the end. Exits non-zero when the demo fails or prints nothing.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
repo=${1:-$here}

ORVX_WITH_VCAN=0 bash "$here/scripts/install-deps.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
log=$work/run.log
start=$(date +%s.%N)
since() { awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%7.1f", b - a }'; }

git clone -q "$repo" "$work/clone"
cloned=$(since)
first_line=""
demo_started=0
# demo.sh says "demo: running the demo" just before it starts the bench host: the next line is the
# demo's own first line.
set +e
(cd "$work/clone" && bash scripts/demo.sh "$work/data" 2>&1) | while IFS= read -r line; do
  t=$(since)
  printf '%s  %s\n' "$t" "$line"
  if [ "$demo_started" = 1 ] && [ -z "$first_line" ]; then
    first_line=$t
    echo "first_line $t" >>"$log"
  fi
  if [ "$line" = "demo: running the demo" ]; then
    demo_started=1
    echo "built $t" >>"$log"
  fi
done
status=${PIPESTATUS[0]}
set -e
total=$(since)

built=$(awk '$1 == "built" { print $2 }' "$log" 2>/dev/null || true)
first=$(awk '$1 == "first_line" { print $2 }' "$log" 2>/dev/null || true)
echo "--- demo first run ($(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg))"
echo "clone:                         $cloned s"
echo "clone to demo built:           ${built:-never} s"
echo "clone to first line of demo:   ${first:-never} s"
echo "whole demo.sh:                 $total s (exit status $status)"
if [ "$status" != 0 ] || [ -z "$first" ]; then
  echo "demo_first_run: the demo did not run" >&2
  exit 1
fi
