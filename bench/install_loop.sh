#!/usr/bin/env bash
# Installs and uninstalls the option COUNT times in one bench-host process per platform, the two
# product variants taking turns, each install brought up to Ready (simulated hardware):
#   bench/install_loop.sh [BUILD_DIR] [COUNT]      (defaults: build, 1000)
# For each platform it prints the process's resident size, open descriptors and threads before the
# first install, after the first two cycles (both variants loaded once), half-way and at the end.
# Exits 1 when from the middle to the end the descriptors or threads changed, or the resident size grew
# by more than RSS_TOLERANCE_KB (default 2048). The first half warms up: the option's status history
# (10,000 lines) fills in it.
set -euo pipefail
build=${1:-build}
count=${2:-1000}
tolerance=${RSS_TOLERANCE_KB:-2048}
host="$build/bin/orvx-host"
[ -x "$host" ] || { echo "install_loop: $host not built" >&2; exit 1; }
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

status=0
for platform in znta calvon glacio; do
  script="$root/$platform.txt"
  {
    echo "resources"
    for ((i = 1; i <= count; i++)); do
      # bit 16 of bSimulate chooses the probe variant
      if ((i % 2)); then echo "install 1"; else echo "install 65537"; fi
      echo "ready 120"
      echo "uninstall"
      if ((i == 2 || i == count / 2 || i == count)); then echo "resources"; fi
    done
  } > "$script"
  out="$root/$platform.out"
  start=$(date +%s.%N)
  "$host" --platform "$platform" --root "$root/$platform" --time-scale 100 script "$script" > "$out" 2>&1 || {
    echo "install_loop: $platform: the bench host failed" >&2; tail -20 "$out" >&2; status=1; continue; }
  end=$(date +%s.%N)
  ready=$(grep -c '^READY' "$out" || true)
  mapfile -t samples < <(grep '^resources' "$out")
  labels=("start" "after 2" "middle" "end")
  echo "== $platform: $count cycles, $ready Ready, $(awk -v a="$start" -v b="$end" 'BEGIN{printf "%.1f", b - a}') s"
  for k in "${!samples[@]}"; do printf '  %-8s %s\n' "${labels[$k]:-?}" "${samples[$k]#resources }"; done
  if [[ $ready -ne $count ]]; then echo "  !! only $ready of $count installs came up Ready"; status=1; fi
  middle=${samples[2]:-}; last=${samples[${#samples[@]}-1]}
  field() { sed -n "s/.*$1=\(-\?[0-9]*\).*/\1/p" <<< "$2"; }
  if [[ $(field fds "$middle") != $(field fds "$last") || $(field threads "$middle") != $(field threads "$last") ]]; then
    echo "  !! descriptors or threads grew"; status=1
  fi
  if (( $(field rss_kb "$last") - $(field rss_kb "$middle") > tolerance )); then
    echo "  !! resident size grew by more than $tolerance kB"; status=1
  fi
done
exit $status
