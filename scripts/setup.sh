#!/usr/bin/env bash
# Installs what the build needs (Debian, apt-get, when run as root) and
# configures a build directory.
#   scripts/setup.sh [BUILD_DIR] [extra cmake arguments...]
#   scripts/setup.sh --packages-only
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
shift || true

packages=(cmake ninja-build g++ clang libclang-rt-14-dev binutils libboost-dev libgtest-dev
          libgmock-dev libtiff-dev nlohmann-json3-dev libbenchmark-dev libcli11-dev
          pybind11-dev python3 python3-dev python3-numpy python3-pytest python3-tifffile
          python3-pil libcpp-httplib-dev libturbojpeg0-dev chromium help2man dpkg-dev file
          pkgconf libblosc-dev python3-zarr python3-numcodecs libdeflate-dev libzstd-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "setup: missing packages: ${missing[*]} (run as root to install them)" >&2
    exit 1
  fi
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}" >/dev/null
fi

if [ "$build" = --packages-only ]; then
  exit 0
fi
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja "$@"
fi
