#!/usr/bin/env bash
# The desktop files and the installs: the files in data/ validate; `cmake --install` puts
# exactly them and the program into their places under a temporary root (DESTDIR), and
# under a home prefix puts the user unit where `systemctl --user` looks; `cpack -G DEB`
# makes a package of the same tree under /usr, with its changelog, whose dependencies are
# Debian packages, whose files validate again once unpacked and which lintian passes without
# an error or a warning. The binaries carry Debian's hardening (read-only relocations bound
# at start), and a release configuration gets the fortified functions. Reuses the build it
# is run from; the package is only unpacked, never installed.
#
#   install_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail

source_dir=$1
build_dir=$2
scratch=$(mktemp -d "${TMPDIR:-/tmp}/orvane-install.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
check() { # description, command...
  local description=$1
  shift
  if ! "$@" >"$scratch/check.out" 2>&1; then
    fail "$description"
    cat "$scratch/check.out" >&2
  fi
}

app_id=org.orvane.Orvane
installed_files() { # the prefix, without its leading /; the unit's folder under it
  printf '%s\n' \
    "$1/bin/orvane" \
    "$1/libexec/orvane/orvane" \
    "$1/libexec/orvane/orvane-desktop-notify.so" \
    "$1/libexec/orvane/orvane-page-fetch.so" \
    "$1/libexec/orvane/orvane-sftp.so" \
    "$1/libexec/orvane/orvane-tls.so" \
    "$1/${2:-lib/systemd/user}/orvane-watch.service" \
    "$1/share/applications/$app_id.desktop" \
    "$1/share/doc/orvane/copyright" \
    "$1/share/icons/hicolor/scalable/apps/$app_id.svg" \
    "$1/share/man/man1/orvane.1.gz" \
    "$1/share/metainfo/$app_id.metainfo.xml" \
    "$1/share/orvane/translations/orvane_en.qm" \
    "$1/share/orvane/translations/orvane_ja.qm" | sort
}
packaged_files() {
  { installed_files usr; printf "%s\n" usr/share/doc/orvane/changelog.Debian.gz usr/share/lintian/overrides/orvane; } | sort
}

man_warnings() { # a man page; prints what man finds wrong with it
  LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$1" 2>&1 >/dev/null
}

# Everything that a tree under a prefix must pass: the desktop entry, the AppStream data
# with its icon and launchable, the man page, the unit's program (and no folder of its own),
# the program's version and its translations.
validate_tree() { # label, root, prefix[, the unit's folder under the prefix]
  local label=$1 root=$2 prefix=$3
  check "$label: desktop-file-validate" \
    desktop-file-validate "$root$prefix/share/applications/$app_id.desktop"
  # The menu entry starts the window program itself, without the hand-over through bin/orvane.
  grep -qx "Exec=$prefix/libexec/orvane/orvane" "$root$prefix/share/applications/$app_id.desktop" ||
    fail "$label: the menu entry does not start $prefix/libexec/orvane/orvane"
  check "$label: appstreamcli validate-tree" appstreamcli validate-tree --no-net "$root$prefix"
  local warnings
  warnings=$(man_warnings "$root$prefix/share/man/man1/orvane.1.gz")
  [ -z "$warnings" ] || fail "$label: man page: $warnings"
  gzip -t "$root$prefix/share/man/man1/orvane.1.gz" || fail "$label: the man page is no gzip file"
  local unit="$root$prefix/${4:-lib/systemd/user}/orvane-watch.service"
  grep -qx "ExecStart=$prefix/bin/orvane watch" "$unit" ||
    fail "$label: the unit does not start $prefix/bin/orvane"
  # The program chooses its folder itself, as the window does ($XDG_DATA_HOME included).
  ! grep -q "ORVANE_DIR" "$unit" || fail "$label: the unit names the application folder itself"
  grep -q "^License: Expat" "$root$prefix/share/doc/orvane/copyright" ||
    fail "$label: the copyright file names no licence"
  # Read-only relocations, bound at start (Debian's hardening flags, as lintian checks them).
  local binary
  for binary in bin/orvane libexec/orvane/orvane libexec/orvane/orvane-desktop-notify.so \
                libexec/orvane/orvane-page-fetch.so libexec/orvane/orvane-sftp.so \
                libexec/orvane/orvane-tls.so; do
    readelf -lW "$root$prefix/$binary" | grep -q GNU_RELRO || fail "$label: $binary has no RELRO"
    readelf -dW "$root$prefix/$binary" | grep -Eq 'BIND_NOW|FLAGS.*NOW' ||
      fail "$label: $binary is not bound at start (-z now)"
  done
  [ -x "$root$prefix/bin/orvane" ] || fail "$label: the program is not executable"
  local version
  version=$("$root$prefix/bin/orvane" --version) || fail "$label: orvane --version failed"
  [ "$version" = "orvane $ORVANE_VERSION" ] || fail "$label: orvane --version says '$version'"
  # The installed translations are found from bin/: --help in the locale's language.
  local usage
  usage=$(env -u LC_ALL -u LC_MESSAGES LANGUAGE= LANG=ja_JP.UTF-8 "$root$prefix/bin/orvane" --help) ||
    fail "$label: orvane --help failed in a Japanese locale"
  [[ "$usage" == 使い方:* ]] || fail "$label: orvane --help in a Japanese locale begins '${usage%%$'\n'*}'"
  usage=$(env -u LC_ALL -u LC_MESSAGES LANGUAGE= LANG=en_US.UTF-8 "$root$prefix/bin/orvane" --help) ||
    fail "$label: orvane --help failed in an English locale"
  [[ "$usage" == Usage:* ]] || fail "$label: orvane --help in an English locale begins '${usage%%$'\n'*}'"
}

# The sources as written, and the licence at the root.
grep -q "^MIT License" "$source_dir/LICENSE" || fail "LICENSE is no MIT licence"
grep -q "<project_license>MIT</project_license>" "$source_dir/data/$app_id.metainfo.xml" ||
  fail "the metainfo names no project licence"
sed 's|@ORVANE_WINDOW_PROGRAM@|/usr/libexec/orvane/orvane|' "$source_dir/data/$app_id.desktop.in" \
  >"$scratch/$app_id.desktop"
check "data: desktop-file-validate" desktop-file-validate "$scratch/$app_id.desktop"
check "data: appstreamcli validate" appstreamcli validate --no-net "$source_dir/data/$app_id.metainfo.xml"
check "data: the icon is well-formed SVG" python3 -c \
  'import sys, xml.etree.ElementTree as e; r = e.parse(sys.argv[1]).getroot(); sys.exit(r.tag != "{http://www.w3.org/2000/svg}svg")' \
  "$source_dir/data/$app_id.svg"

# cmake --install into a temporary root, under the default prefix.
DESTDIR="$scratch/root" cmake --install "$build_dir" --prefix /usr/local >"$scratch/install.log" ||
  { cat "$scratch/install.log" >&2; fail "cmake --install"; }
diff <(cd "$scratch/root" && find . ! -type d | sed 's|^\./||' | sort) <(installed_files usr/local) ||
  fail "cmake --install: other files than expected (< installed, > expected)"
validate_tree "cmake --install" "$scratch/root" /usr/local

# cmake --install --prefix ~/.local: the user unit goes to share/systemd/user, which
# systemctl --user searches there ($XDG_DATA_HOME/systemd/user); nothing else moves.
home_prefix="$scratch/home/.local"
cmake --install "$build_dir" --prefix "$home_prefix" >"$scratch/install-home.log" ||
  { cat "$scratch/install-home.log" >&2; fail "cmake --install --prefix ~/.local"; }
diff <(cd "$scratch/home/.local" && find . ! -type d | sed 's|^\./||' | sort) \
  <(installed_files . share/systemd/user | sed 's|^\./||') ||
  fail "cmake --install --prefix ~/.local: other files than expected (< installed, > expected)"
validate_tree "cmake --install --prefix ~/.local" "" "$home_prefix" share/systemd/user

# A prefix with a blank, as under a home folder such as "/home/Ann Lee": the menu entry and
# the watch's unit quote the program's path, so that a launcher or systemd starts it and not
# ".../Ann".
spaced_prefix="/opt/Orvane apps"
DESTDIR="$scratch/spaced" cmake --install "$build_dir" --prefix "$spaced_prefix" \
  >"$scratch/install-spaced.log" ||
  { cat "$scratch/install-spaced.log" >&2; fail "cmake --install --prefix '$spaced_prefix'"; }
spaced_entry="$scratch/spaced$spaced_prefix/share/applications/$app_id.desktop"
check "a prefix with a blank: desktop-file-validate" desktop-file-validate "$spaced_entry"
grep -qxF "Exec=\"$spaced_prefix/libexec/orvane/orvane\"" "$spaced_entry" ||
  fail "a prefix with a blank: the menu entry reads $(grep '^Exec=' "$spaced_entry")"
spaced_unit="$scratch/spaced$spaced_prefix/share/systemd/user/orvane-watch.service"
grep -qxF "ExecStart=\"$spaced_prefix/bin/orvane\" watch" "$spaced_unit" ||
  fail "a prefix with a blank: the unit reads $(grep '^ExecStart=' "$spaced_unit")"

# A release configuration gets Debian's fortified functions (a debug or sanitizer build,
# such as this one, cannot have them); configured only, not built.
cmake -S "$source_dir" -B "$scratch/release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DORVANE_BUILD_TESTS=OFF >"$scratch/release.log" 2>&1 ||
  { cat "$scratch/release.log" >&2; fail "the release configuration"; }
grep -q -- "-D_FORTIFY_SOURCE=2" "$scratch/release/compile_commands.json" ||
  fail "a release build is not fortified (-D_FORTIFY_SOURCE=2)"
grep -q -- "-Wl,-z,now" "$scratch/release/build.ninja" || fail "a release build is not linked -z now"

# cpack -G DEB: the package, its control data, its files.
cpack --config "$build_dir/CPackConfig.cmake" -G DEB -B "$scratch/package" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; fail "cpack -G DEB"; }
deb=$(find "$scratch/package" -maxdepth 1 -name '*.deb' | head -n 1)
if [ -z "$deb" ]; then
  fail "cpack made no .deb"
else
  [ "$(dpkg-deb -f "$deb" Package)" = orvane ] || fail "package name"
  [ "$(dpkg-deb -f "$deb" Version)" = "$ORVANE_VERSION-1" ] || fail "package version: a Debian revision"
  dpkg-deb -I "$deb" >"$scratch/info" || fail "dpkg-deb -I"
  depends=$(dpkg-deb -f "$deb" Depends)
  for needed in libc6 libqt6widgets6 libqt6network6 libqt6dbus6 libsecret-1-0 libsodium23 libssh-4 libssl3 fonts-ipafont-gothic xdg-utils; do
    grep -Eq "(^|, )$needed( |,|$)" <<<"$depends" || fail "Depends lacks $needed: $depends"
  done
  # Every package named (alternatives too) is one that Debian's dpkg knows installed here:
  # the build linked against the libraries, install-deps.sh installed the rest.
  for name in $(tr ',|' '\n\n' <<<"$depends, $(dpkg-deb -f "$deb" Recommends)" | sed 's/(.*)//; s/ //g' | grep -v '^$'); do
    status=$(dpkg-query -W -f '${Status}' "$name" 2>/dev/null || true)
    [ "$status" = "install ok installed" ] || fail "the dependency $name is no installed Debian package"
  done
  diff <(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./||' | sort) <(packaged_files) ||
    fail "package: other files than expected (< packaged, > expected)"
  dpkg-deb -x "$deb" "$scratch/deb-root"
  validate_tree "package" "$scratch/deb-root" /usr
  zcat "$scratch/deb-root/usr/share/doc/orvane/changelog.Debian.gz" |
    head -n 1 | grep -q "^orvane ($ORVANE_VERSION-1) " || fail "the changelog's version"
  # Debian's own checks: no error and no warning (information and pedantic notes pass).
  lintian --fail-on error,warning "$deb" >"$scratch/lintian.log" 2>&1 ||
    { grep -v 'running with root privileges' "$scratch/lintian.log" >&2; fail "lintian"; }
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "all install checks passed"
