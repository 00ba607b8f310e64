#!/usr/bin/env bash
# Builds the initramfs of the SocketCAN test's guest: busybox, the CAN modules of the Debian kernel
# (decompressed, in load order), the test programs with the shared libraries they need, candump and
# cansend, and the guest's /init.
#   build_initramfs.sh <output.cpio.gz> <kernel version> <program>...
# Installs nothing: every missing piece is an error that names its Debian package.
set -euo pipefail

out=$1
kver=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
fail() {
  echo "build_initramfs: $*" >&2
  exit 1
}

root=$(mktemp -d "${TMPDIR:-/tmp}/orvx-initramfs.XXXXXX")
trap 'rm -rf "$root"' EXIT
mkdir -p "$root"/{bin,proc,sys,dev,tmp,lib/modules,opt/orvx/bin}

# Copies a file to the same path under the root, with the libraries ldd names for it.
copy_with_libs() {
  local src=$1 dest=$2
  mkdir -p "$(dirname "$root$dest")"
  if command -v strip >/dev/null 2>&1; then
    strip -o "$root$dest" "$src" 2>/dev/null || cp "$src" "$root$dest"
  else
    cp "$src" "$root$dest"
  fi
  chmod 755 "$root$dest"
  local lib
  for lib in $(ldd "$src" 2>/dev/null | grep -o '/[^ ]*' || true); do
    [ -e "$root$lib" ] && continue
    mkdir -p "$(dirname "$root$lib")"
    cp -L "$lib" "$root$lib"
  done
}

busybox=$(command -v busybox || true)
[ -n "$busybox" ] || fail "busybox not found (Debian package busybox-static)"
copy_with_libs "$busybox" /bin/busybox

for tool in candump cansend; do
  path=$(command -v "$tool" || true)
  [ -n "$path" ] || fail "$tool not found (Debian package can-utils)"
  copy_with_libs "$path" "/opt/orvx/bin/$tool"
done
for program in "$@"; do
  [ -x "$program" ] || fail "test program $program not built"
  copy_with_libs "$program" "/opt/orvx/bin/$(basename "$program")"
done

# Kernel modules: vcan and the raw CAN protocol, with what they depend on, dependencies first.
moddir=/lib/modules/$kver
command -v modinfo >/dev/null 2>&1 || fail "modinfo not found (Debian package kmod)"
order=()
add_module() {
  local name=$1 file dep
  for done_name in "${order[@]:-}"; do [ "$done_name" = "$name" ] && return 0; done
  file=$(modinfo -k "$kver" -F filename "$name" 2>/dev/null || true)
  [ -n "$file" ] && [ -e "$file" ] || fail "kernel module $name not found for $kver (Debian package linux-image-amd64)"
  for dep in $(modinfo -k "$kver" -F depends "$name" | tr ',' ' '); do add_module "$dep"; done
  case "$file" in
    *.ko.xz) xz -dc "$file" >"$root/lib/modules/$name.ko" ;;
    *.ko.zst) zstd -qdc "$file" >"$root/lib/modules/$name.ko" ;;
    *.ko.gz) gzip -dc "$file" >"$root/lib/modules/$name.ko" ;;
    *) cp "$file" "$root/lib/modules/$name.ko" ;;
  esac
  order+=("$name")
}
[ -d "$moddir" ] || fail "no modules for kernel $kver (Debian package linux-image-amd64)"
for m in vcan can-raw; do add_module "$m"; done
printf '%s\n' "${order[@]}" >"$root/lib/modules/order"

cp "$here/guest_init.sh" "$root/init"
chmod 755 "$root/init"

command -v cpio >/dev/null 2>&1 || fail "cpio not found (Debian package cpio)"
(cd "$root" && find . -print0 | cpio --null -o -H newc --quiet) | gzip -1 >"$out"
