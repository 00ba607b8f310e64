#!/usr/bin/env bash
# Installs the Debian packages the project needs to build, test and run its demo.
# Run as root on Debian 12. Does nothing for packages that are already there.
set -euo pipefail

packages=(
  g++ cmake ninja-build make pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev clang-format
  libcli11-dev
)
if [ "${ORVX_WITH_GUI:-1}" = "1" ]; then
  # The desktop front end and the plot command (apps/gui); the offscreen platform plug-in comes with
  # Qt's GUI library, a desktop session also wants qt6-qpa-plugins.
  packages+=(qt6-base-dev qt6-charts-dev qt6-svg-dev libqt6opengl6-dev libgl-dev)
fi
if [ "${ORVX_WITH_VCAN:-1}" = "1" ]; then
  # The SocketCAN test boots a small guest: emulator, a kernel with the vcan module, busybox, can-utils.
  packages+=(qemu-system-x86 linux-image-amd64 busybox-static can-utils cpio kmod)
fi
if [ "${ORVX_WITH_PYTHON:-1}" = "1" ]; then
  # The Python package (python/) and its tests, on Debian's own interpreter.
  packages+=(python3 python3-numpy python3-pandas python3-matplotlib python3-pytest python3-setuptools
    python3-nbclient python3-nbformat python3-ipykernel)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  if [ "$(id -u)" != "0" ]; then
    echo "install-deps: missing packages (${missing[*]}); run this script as root" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
