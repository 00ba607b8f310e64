#!/usr/bin/env bash
# The SocketCAN test. This machine's kernel has no CAN, so the checks run in an emulated guest that
# boots the Debian kernel package (with its vcan module) from a small initramfs; the guest reports
# its verdict on its serial console, which this script reads.
#   run_vcan_test.sh <orvx-can> <orvx_rig_tests> [<orvx_vcan_bench>]
# Needs the Debian packages qemu-system-x86, linux-image-amd64, busybox-static, can-utils, cpio and
# kmod; installs nothing and fails, naming the package, when one is missing. Exit 0 = all checks
# passed. Leaves nothing behind (its work folder is removed, the emulator stopped).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
fail() {
  echo "vcan test: FAIL: $*" >&2
  exit 1
}
[ $# -ge 2 ] || fail "usage: run_vcan_test.sh <orvx-can> <orvx_rig_tests> [<orvx_vcan_bench>]"

qemu=$(command -v qemu-system-x86_64 || true)
[ -n "$qemu" ] || fail "qemu-system-x86_64 not found (Debian package qemu-system-x86)"

# The newest installed Debian kernel that has the vcan module.
kernel=""
kver=""
for image in $(ls -1 /boot/vmlinuz-* 2>/dev/null | sort -V -r); do
  version=${image#/boot/vmlinuz-}
  if ls /lib/modules/"$version"/kernel/drivers/net/can/vcan.ko* >/dev/null 2>&1; then
    kernel=$image
    kver=$version
    break
  fi
done
[ -n "$kernel" ] || fail "no kernel in /boot with the vcan module (Debian package linux-image-amd64)"
[ -r "$kernel" ] || fail "cannot read $kernel"

work=$(mktemp -d "${TMPDIR:-/tmp}/orvx-vcan.XXXXXX")
qemu_pid=""
cleanup() {
  if [ -n "$qemu_pid" ] && kill -0 "$qemu_pid" 2>/dev/null; then
    kill "$qemu_pid" 2>/dev/null || true
    wait "$qemu_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

bash "$here/build_initramfs.sh" "$work/initramfs.cpio.gz" "$kver" "$@" || fail "could not build the guest's initramfs"

# KVM when it works. Some machines offer /dev/kvm but never run a guest on it (nested virtualisation
# switched off underneath): a short boot of the kernel alone must print its banner, or the guest runs
# emulated (slower, but it finishes). ORVX_VCAN_ACCEL=kvm|tcg skips the probe.
kvm_boots() {
  local probe=$work/probe.log
  timeout 20 "$qemu" -accel kvm -cpu max -smp 1 -m 256 -nodefaults -no-reboot -display none \
    -serial "file:$probe" -kernel "$kernel" -append "console=ttyS0 panic=-1" >/dev/null 2>&1 || true
  grep -aq "Linux version" "$probe" 2>/dev/null
}
accel=${ORVX_VCAN_ACCEL:-}
if [ -z "$accel" ]; then
  accel=tcg
  if [ -w /dev/kvm ]; then
    if kvm_boots; then accel=kvm; else echo "vcan test: /dev/kvm does not boot a guest here; emulating"; fi
  fi
fi
echo "vcan test: booting $kernel ($accel) ..."
console=$work/console.log
"$qemu" -accel "$accel" -cpu max -smp 1 -m 768 -nodefaults -no-reboot -display none \
  -serial "file:$console" -kernel "$kernel" -initrd "$work/initramfs.cpio.gz" \
  -append "console=ttyS0 panic=-1 quiet loglevel=3 ORVX_VCAN_BENCH_COUNT=${ORVX_VCAN_BENCH_COUNT:-1000}" &
qemu_pid=$!
# The guest powers itself off; a guest that hangs is stopped after the time limit.
limit=${ORVX_VCAN_TIMEOUT:-600}
for ((waited = 0; waited < limit; waited++)); do
  kill -0 "$qemu_pid" 2>/dev/null || break
  sleep 1
done
if kill -0 "$qemu_pid" 2>/dev/null; then
  kill "$qemu_pid" 2>/dev/null || true
  echo "vcan test: the guest did not finish within ${limit}s" >&2
fi
wait "$qemu_pid" 2>/dev/null || true
qemu_pid=""

grep -a '^ORVX-VCAN' "$console" | tr -d '\r' || true
if grep -aq '^ORVX-VCAN-RESULT: PASS' "$console"; then
  echo "vcan test: PASS"
  exit 0
fi
echo "vcan test: FAIL (last lines of the guest console follow)" >&2
tail -n 40 "$console" | tr -d '\r' >&2
exit 1
