#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Orvane need.
# Server packages (vsftpd) are installed with service start-up suppressed: the
# tests run their own instances on loopback with configs of their own.
set -euo pipefail

if [ "$(id -u)" -ne 0 ]; then
  exec sudo "$0" "$@"
fi

export DEBIAN_FRONTEND=noninteractive

build_packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libsecret-1-dev libsodium-dev
  libminiupnpc-dev libnatpmp-dev
  file
)
runtime_packages=(
  fonts-ipafont-gothic fonts-ipafont-mincho fonts-dejavu-core
  xdg-utils
)
test_packages=(
  dbus dbus-x11 gnome-keyring libsecret-tools
  python3 python3-pyftpdlib vsftpd
  xvfb xauth curl iproute2 procps
  desktop-file-utils appstream man-db
)

packages=("${build_packages[@]}" "${runtime_packages[@]}")
if [ "${1:-}" = "--with-tests" ]; then
  packages+=("${test_packages[@]}")
fi

# Keep package scripts from starting system services (vsftpd would take port 21).
policy=/usr/sbin/policy-rc.d
created_policy=0
if [ ! -e "$policy" ]; then
  printf '#!/bin/sh\nexit 101\n' >"$policy"
  chmod 755 "$policy"
  created_policy=1
fi
cleanup() { [ "$created_policy" = 1 ] && rm -f "$policy"; return 0; }
trap cleanup EXIT

apt-get update -qq
apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${packages[@]}"
