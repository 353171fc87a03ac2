#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Orvane need.
# Server packages (vsftpd, openssh-server) are installed with service start-up
# suppressed: the tests run their own instances on loopback with configs of their own. ProFTPD
# (proftpd-core) conflicts with vsftpd: it is unpacked into the test build folder
# (ORVANE_TEST_BUILD_DIR, default build-tests) instead of being installed, with
# proftpd-mod-crypto (its mod_tls) beside it.
set -euo pipefail

if [ "$(id -u)" -ne 0 ]; then
  exec sudo "$0" "$@"
fi

export DEBIAN_FRONTEND=noninteractive

build_packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools
  libsecret-1-dev libsodium-dev
  libminiupnpc-dev libnatpmp-dev
  libssl-dev
  libssh-dev
  libfontconfig-dev
  file
)
runtime_packages=(
  libqt6network6
  fonts-ipafont-gothic fonts-ipafont-mincho fonts-dejavu-core
  xdg-utils
  libssh-4
)
test_packages=(
  dbus dbus-x11 gnome-keyring libsecret-tools
  python3 python3-pyftpdlib python3-openssl vsftpd openssl
  xvfb xauth curl iproute2 procps
  desktop-file-utils appstream man-db lintian
  lftp time libxcb1-dev strace
  openssh-server openssh-client
  # the libraries of proftpd-core, which is unpacked below rather than installed
  libacl1 libcap2 libcrypt1 libhiredis0.14 libidn2-0 libmemcached11 libmemcachedutil2
  libncursesw6 libpam0g libpcre2-8-0 libpcre2-posix3 libssl3 libtinfo6 zlib1g libsodium23
)

packages=("${build_packages[@]}" "${runtime_packages[@]}")
if [ "${1:-}" = "--with-tests" ]; then
  packages+=("${test_packages[@]}")
fi

# Keep package scripts from starting system services (vsftpd would take port 21, sshd
# port 22).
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

if [ "${1:-}" = "--with-tests" ]; then
  repo=$(cd "$(dirname "$0")/.." && pwd)
  build_dir=${ORVANE_TEST_BUILD_DIR:-build-tests}
  case "$build_dir" in /*) ;; *) build_dir="$repo/$build_dir" ;; esac
  if [ ! -x "$build_dir/proftpd/usr/sbin/proftpd" ] ||
     [ ! -f "$build_dir/proftpd/usr/lib/proftpd/mod_tls.so" ]; then
    download=$(mktemp -d)
    # apt fetches as its own user where it can write, else (with a warning) as root
    chown _apt "$download" 2>/dev/null || true
    (cd "$download" && apt-get download -qq proftpd-core proftpd-mod-crypto)
    mkdir -p "$build_dir/proftpd"
    dpkg -x "$download"/proftpd-core_*.deb "$build_dir/proftpd"
    dpkg -x "$download"/proftpd-mod-crypto_*.deb "$build_dir/proftpd"
    rm -rf "$download"
  fi
fi
