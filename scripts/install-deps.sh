#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, if any is missing.
set -euo pipefail

packages=(
    cmake g++ make pkg-config binutils ccache
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    libpng-dev libstb-dev fonts-dejavu-core
    libcli11-dev nlohmann-json3-dev libfontconfig-dev
    libsimde-dev
    python3 python3-numpy python3-pytest python3-pip
    libboost-dev chromium python3-websocket python3-pil
    libzip-dev libhdf5-dev hdf5-tools sigrok-cli python3-h5py
    python3-matplotlib python3-build mypy
    libkissfft-dev python3-scipy
    lintian
)
if [ "$#" -gt 0 ]; then packages+=("$@"); fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
[ "${#missing[@]}" -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
# Packages of the i386 architecture (wine32:i386) need it known to dpkg
# before the package lists are read.
if printf '%s\n' "${missing[@]}" | grep -q ':i386$' &&
   ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo dpkg --add-architecture i386
fi
echo "installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
