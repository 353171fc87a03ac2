#!/usr/bin/env bash
# The README's connection scripts, taken from README.md as .ci/run takes the test command
# (the sh block after each marker comment) and run as printed, as root, the way
# NetworkManager's dispatcher and pppd run them: the open page goes out at "up" / ip-up,
# the close page at "pre-down" / ip-down, other events and interfaces publish nothing, a
# failure ends the script with orvane's status, and the system log gets orvane's words and
# the script's own line for success and failure alike.
#
# Everything happens in a network namespace of its own (loopback, and a veth pair whose
# "ppp0" end holds 198.51.100.7) with a private mount namespace, in which
# - a throw-away user (uid 64123, home in the scratch folder) is added to copies of
#   /etc/passwd and /etc/group mounted over the machine's files, for runuser and getent;
# - /usr/local/bin is a folder of the test's: `orvane` (this build's program, copied with
#   its window program and helper modules so that the user may run it) and a stand-in for
#   logger that appends to a file instead of the machine's journal;
# - pyftpdlib serves on 127.0.0.1.
# The machine's files, users and journal are left as they are.
#
#   readme_scripts_test.sh SOURCE_DIR ORVANE_EXECUTABLE
set -euo pipefail

if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: runs the scripts as root, as the dispatcher and pppd do" >&2
  exit 77
fi
if [ "${ORVANE_README_SCRIPTS_NS:-}" != 1 ]; then
  export ORVANE_README_SCRIPTS_NS=1
  exec unshare --net --mount --propagation private -- bash "$0" "$@"
fi

source_dir=$1
program=$2
user=orvanetest
uid=64123

scratch=$(mktemp -d "${TMPDIR:-/tmp}/orvane-readme-scripts.XXXXXX")
server_pid=
cleanup() {
  exec 4>&- 2>/dev/null || true # the server ends when its standard input closes
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT
chmod 755 "$scratch"

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The network: loopback and "ppp0" with a documentation address, nothing else.
ip link set lo up
ip link add ppp0 type veth peer name ppp0-peer
ip addr add 198.51.100.7/24 dev ppp0
ip link set ppp0 up
ip link set ppp0-peer up

# The throw-away user.
home="$scratch/home"
mkdir -p "$home/.local/share/orvane"
cp /etc/passwd "$scratch/passwd"
cp /etc/group "$scratch/group"
echo "$user:x:$uid:$uid:Orvane test:$home:/bin/sh" >>"$scratch/passwd"
echo "$user:x:$uid:" >>"$scratch/group"
mount --bind "$scratch/passwd" /etc/passwd
mount --bind "$scratch/group" /etc/group
getent passwd "$user" >/dev/null || { echo "FAIL: the throw-away user is not known" >&2; exit 1; }

# /usr/local/bin: the program (with what it loads beside it) and the logger stand-in.
prefix="$scratch/prefix"
mkdir -p "$prefix/bin" "$prefix/libexec/orvane" "$scratch/bin"
cp "$program" "$prefix/bin/orvane"
cp "$(dirname "$program")/../libexec/orvane/"* "$prefix/libexec/orvane/"
cp "$source_dir/tests/lsan.supp" "$scratch/lsan.supp"
chmod -R a+rX "$prefix" "$scratch/lsan.supp"
ln -s "$prefix/bin/orvane" "$scratch/bin/orvane"
log="$scratch/system.log"
: >"$log"
cat >"$scratch/bin/logger" <<EOF
#!/bin/sh
# Stands in for logger(1): "tag priority: message" lines, from the arguments or stdin.
tag=logger priority=user.notice
while [ \$# -gt 0 ]; do
  case \$1 in
    -t) tag=\$2; shift 2 ;;
    -p) priority=\$2; shift 2 ;;
    --) shift; break ;;
    *) break ;;
  esac
done
if [ \$# -gt 0 ]; then
  printf '%s %s: %s\n' "\$tag" "\$priority" "\$*" >>"$log"
else
  while IFS= read -r line; do printf '%s %s: %s\n' "\$tag" "\$priority" "\$line" >>"$log"; done
fi
EOF
chmod 755 "$scratch/bin" "$scratch/bin/logger"
mount --bind "$scratch/bin" /usr/local/bin

# The FTP server, on loopback inside the namespace.
ftp_root="$scratch/ftp"
mkdir -p "$ftp_root/upload"
mkfifo "$scratch/server.in"
/usr/bin/python3 "$source_dir/tests/support/pyftpd_server.py" --root "$ftp_root" --user publisher \
  --password 'pass word' <"$scratch/server.in" >"$scratch/server.out" 2>"$scratch/server.err" &
server_pid=$!
exec 4>"$scratch/server.in"
port=
for _ in $(seq 1 100); do
  port=$(sed -n 's/^PORT \([0-9]*\)$/\1/p' "$scratch/server.out")
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "FAIL: the FTP server did not start" >&2; cat "$scratch/server.err" >&2; exit 1; }

# The user's settings and templates, in the folder the scripts name.
app="$home/.local/share/orvane"
write_settings() { # port
  printf '[User]\r\nName=publisher\r\nPassword=pass word\r\n[FTP]\r\nPort=%s\r\nHostName=127.0.0.1\r\nEncryption=None\r\n[File]\r\nDirectory=upload\r\nRemoteFile=ip.html\r\n' \
    "$1" >"$app/Orvane.INI"
  chown "$uid:$uid" "$app/Orvane.INI"
}
write_settings "$port"
printf '<p>open %%I</p>\r\n' >"$app/open.html"
printf '<p>closed since %%D</p>\r\n' >"$app/close.html"
chown -R "$uid:$uid" "$home"
chmod 700 "$home"

# The scripts as README.md prints them, for the throw-away user.
extract() { # marker, file
  sed -n "/<!-- $1 -->/,/\`\`\`\$/p" "$source_dir/README.md" | sed -n '/^```sh$/,/^```$/p' | sed '1d;$d' >"$2"
  [ -s "$2" ] || { echo "FAIL: README.md has no script after <!-- $1 -->" >&2; exit 1; }
  grep -q '^orvane_user=alice ' "$2" || { echo "FAIL: the script after <!-- $1 --> sets no orvane_user" >&2; exit 1; }
  sed -i "s/^orvane_user=alice /orvane_user=$user /" "$2"
  chmod 755 "$2"
}
extract nm-dispatcher-script "$scratch/90-orvane"
extract ppp-ip-up-script "$scratch/ip-up-orvane"
extract ppp-ip-down-script "$scratch/ip-down-orvane"

published() { cat "$ftp_root/upload/ip.html" 2>/dev/null || true; }
forget_page() { rm -f "$ftp_root/upload/ip.html"; : >"$log"; }

# Runs a script as its caller does: root, a bare environment (the dispatcher passes the
# interface and the action as arguments, pppd its PPP_ variables), bounded in time.
status=0
run() { # script, arguments... ; variables to pass come in $pass
  status=0
  # shellcheck disable=SC2086
  env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 $pass \
    ASAN_OPTIONS="${ASAN_OPTIONS:-}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-}" \
    LSAN_OPTIONS="suppressions=$scratch/lsan.supp" \
    timeout 60 "$@" >"$scratch/run.out" 2>&1 || status=$?
}
expect() { # description, expected status, expected page ("" for none)
  [ "$status" = "$2" ] || { fail "$1: status $status, not $2"; cat "$scratch/run.out" "$log" >&2; }
  local page
  page=$(published)
  if [ -z "$3" ]; then
    [ -z "$page" ] || fail "$1: published '$page'"
  else
    case "$page" in "$3"*) ;; *) fail "$1: published '$page', not '$3...'"; cat "$log" >&2 ;; esac
  fi
}
expect_log() { # description, pattern (grep -E) the system log must hold
  grep -Eq -- "$2" "$log" || { fail "$1: the system log lacks /$2/"; cat "$log" >&2; }
}
published_line() { # page: the pattern of orvane's line for it, as logger got it
  echo "^orvane user.notice: orvane: published the $1 page \\(198\\.51\\.100\\.7\\) to ftp://127\\.0\\.0\\.1:$port/upload/ip\\.html$"
}

# NetworkManager: up and pre-down of the watched interface publish; the rest does not.
pass="CONNECTION_ID=ppp0 DEVICE_IFACE=ppp0"
forget_page
run "$scratch/90-orvane" ppp0 up
expect "dispatcher ppp0 up" 0 "<p>open 198.51.100.7</p>"
expect_log "dispatcher ppp0 up" "$(published_line open)"
expect_log "dispatcher ppp0 up" "^orvane user.info: ppp0 up: orvane o succeeded$"
[ "$(wc -l <"$log")" -eq 2 ] || { fail "dispatcher ppp0 up: more than two log lines"; cat "$log" >&2; }

forget_page
run "$scratch/90-orvane" ppp0 pre-down
expect "dispatcher ppp0 pre-down" 0 "<p>closed since "
expect_log "dispatcher ppp0 pre-down" "$(published_line close)"
expect_log "dispatcher ppp0 pre-down" "^orvane user.info: ppp0 pre-down: orvane c succeeded$"

for event in "ppp0 down" "ppp0 dhcp4-change" "eth0 up" "eth0 pre-down"; do
  forget_page
  # shellcheck disable=SC2086
  run "$scratch/90-orvane" $event
  expect "dispatcher $event" 0 ""
  [ ! -s "$log" ] || { fail "dispatcher $event: logged something"; cat "$log" >&2; }
done

# ppp: ip-up.d and ip-down.d, without arguments, the interface in PPP_IFACE.
pass="PPP_IFACE=ppp0 PPP_TTY=/dev/ttyS0 PPP_SPEED=115200 PPP_LOCAL=198.51.100.7 PPP_REMOTE=198.51.100.1 PPP_IPPARAM="
forget_page
run "$scratch/ip-up-orvane"
expect "ip-up ppp0" 0 "<p>open 198.51.100.7</p>"
expect_log "ip-up ppp0" "$(published_line open)"
expect_log "ip-up ppp0" "^orvane user.info: ppp0 up: orvane o succeeded$"

forget_page
run "$scratch/ip-down-orvane"
expect "ip-down ppp0" 0 "<p>closed since "
expect_log "ip-down ppp0" "$(published_line close)"
expect_log "ip-down ppp0" "^orvane user.info: ppp0 down: orvane c succeeded$"

forget_page
pass="PPP_IFACE=ppp1 PPP_TTY=/dev/ttyS1"
run "$scratch/ip-up-orvane"
expect "ip-up ppp1" 0 ""

# A failure: nobody listens on the port. The script ends with orvane's status (1) and
# logs orvane's reason and its own line at priority err.
closed_port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
write_settings "$closed_port"
forget_page
pass="PPP_IFACE=ppp0 PPP_TTY=/dev/ttyS0"
run "$scratch/ip-up-orvane"
expect "ip-up ppp0, server down" 1 ""
expect_log "ip-up ppp0, server down" "^orvane user.err: ppp0 up: orvane o failed with status 1$"
expect_log "ip-up ppp0, server down" "^orvane user.notice: orvane: "
forget_page
pass="CONNECTION_ID=ppp0 DEVICE_IFACE=ppp0"
run "$scratch/90-orvane" ppp0 up
expect "dispatcher ppp0 up, server down" 1 ""
expect_log "dispatcher ppp0 up, server down" "^orvane user.err: ppp0 up: orvane o failed with status 1$"

# The password went from Orvane.INI into the user's encrypted copy at the first run.
grep -q Password "$app/Orvane.INI" && fail "the clear-text password is still in Orvane.INI"
[ -n "$(find "$home/.config/orvane" -name 'ftp-password-*.bin' -user "$uid" 2>/dev/null)" ] ||
  fail "no encrypted copy of the password in the user's ~/.config/orvane"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "the README's scripts published as printed"
