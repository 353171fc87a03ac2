#!/usr/bin/env bash
# The desktop files and the installs: the files in data/ validate; `cmake --install` puts
# exactly them and the program into their places under a temporary root (DESTDIR); `cpack
# -G DEB` makes a package of the same tree under /usr whose dependencies are Debian
# packages, and whose files validate again once unpacked. Reuses the build it is run from.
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
installed_files() { # the prefix, without its leading /
  printf '%s\n' \
    "$1/bin/orvane" \
    "$1/libexec/orvane/orvane" \
    "$1/libexec/orvane/orvane-desktop-notify.so" \
    "$1/libexec/orvane/orvane-page-fetch.so" \
    "$1/lib/systemd/user/orvane-watch.service" \
    "$1/share/applications/$app_id.desktop" \
    "$1/share/icons/hicolor/scalable/apps/$app_id.svg" \
    "$1/share/man/man1/orvane.1" \
    "$1/share/metainfo/$app_id.metainfo.xml" \
    "$1/share/orvane/translations/orvane_en.qm" \
    "$1/share/orvane/translations/orvane_ja.qm" | sort
}

man_warnings() { # a man page; prints what man finds wrong with it
  LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$1" 2>&1 >/dev/null
}

# Everything that a tree under a prefix must pass: the desktop entry, the AppStream data
# with its icon and launchable, the man page, the unit's program, the program's version and
# its translations.
validate_tree() { # label, root, prefix
  local label=$1 root=$2 prefix=$3
  check "$label: desktop-file-validate" \
    desktop-file-validate "$root$prefix/share/applications/$app_id.desktop"
  check "$label: appstreamcli validate-tree" appstreamcli validate-tree --no-net "$root$prefix"
  local warnings
  warnings=$(man_warnings "$root$prefix/share/man/man1/orvane.1")
  [ -z "$warnings" ] || fail "$label: man page: $warnings"
  grep -qx "ExecStart=$prefix/bin/orvane watch" "$root$prefix/lib/systemd/user/orvane-watch.service" ||
    fail "$label: the unit does not start $prefix/bin/orvane"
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

# The sources as written.
check "data: desktop-file-validate" desktop-file-validate "$source_dir/data/$app_id.desktop"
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

# cpack -G DEB: the package, its control data, its files.
cpack --config "$build_dir/CPackConfig.cmake" -G DEB -B "$scratch/package" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; fail "cpack -G DEB"; }
deb=$(find "$scratch/package" -maxdepth 1 -name '*.deb' | head -n 1)
if [ -z "$deb" ]; then
  fail "cpack made no .deb"
else
  [ "$(dpkg-deb -f "$deb" Package)" = orvane ] || fail "package name"
  [ "$(dpkg-deb -f "$deb" Version)" = "$ORVANE_VERSION" ] || fail "package version"
  dpkg-deb -I "$deb" >"$scratch/info" || fail "dpkg-deb -I"
  depends=$(dpkg-deb -f "$deb" Depends)
  for needed in libc6 libqt6widgets6 libqt6network6 libqt6dbus6 libsecret-1-0 libsodium23 libssh-4 fonts-ipafont-gothic xdg-utils; do
    grep -Eq "(^|, )$needed( |,|$)" <<<"$depends" || fail "Depends lacks $needed: $depends"
  done
  # Every package named (alternatives too) is one that Debian's dpkg knows installed here:
  # the build linked against the libraries, install-deps.sh installed the rest.
  for name in $(tr ',|' '\n\n' <<<"$depends, $(dpkg-deb -f "$deb" Recommends)" | sed 's/(.*)//; s/ //g' | grep -v '^$'); do
    status=$(dpkg-query -W -f '${Status}' "$name" 2>/dev/null || true)
    [ "$status" = "install ok installed" ] || fail "the dependency $name is no installed Debian package"
  done
  diff <(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./||' | sort) <(installed_files usr) ||
    fail "package: other files than expected (< packaged, > expected)"
  dpkg-deb -x "$deb" "$scratch/deb-root"
  validate_tree "package" "$scratch/deb-root" /usr
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "all install checks passed"
