#!/usr/bin/env bash
# Runs that are not configured yet send nothing: `orvane watch`, `orvane o` and `orvane c`
# in an empty folder, and in one whose settings still name the placeholder host while they
# ask for the router's public address (IgdUrl, StunServer on 127.0.0.1), each end at once with
# status 78. They run in a network namespace of their own with loopback alone and no route,
# whose resolv.conf (bind-mounted in a private mount namespace) names 127.0.0.1, so that any
# name lookup, router query or connection would be a packet counted on loopback.
#   unconfigured_runs_send_nothing.sh <orvane executable>
set -euo pipefail
orvane=$1

if [ "${ORVANE_IN_OWN_NETNS:-}" != 1 ]; then
  export ORVANE_IN_OWN_NETNS=1
  if [ "$(id -u)" -eq 0 ]; then
    exec unshare --net --mount -- "$0" "$@"
  fi
  exec unshare --net --mount --map-root-user -- "$0" "$@"
fi

mount --make-rprivate /
ip link set lo up
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "nameserver 127.0.0.1" >"$work/resolv.conf"
mount --bind "$work/resolv.conf" /etc/resolv.conf

if ip route get 192.0.2.1 >/dev/null 2>&1 || ip -6 route get 2001:db8::1 >/dev/null 2>&1; then
  echo "FAIL: the namespace has a route" >&2
  exit 1
fi

# The namespace's own counters (/sys/class/net shows those of the namespace that mounted it).
packets() {
  awk -F'[: ]+' '$2 == "lo" { print $4 + $12 }' /proc/self/net/dev
}

failures=0
for settings in none placeholder; do
  for argument in watch o c; do
    folder="$work/$settings-$argument"
    mkdir -p "$folder/home"
    if [ "$settings" = placeholder ]; then
      printf '[FTP]\r\nHostName=ftp.example.com\r\n[Address]\r\nSelectPublic=1\r\nIgdUrl=http://127.0.0.1:9/rootDesc.xml\r\nStunServer=127.0.0.1\r\n' \
        >"$folder/Orvane.INI"
    fi
    before_files=$(ls -A "$folder")
    before=$(packets)
    status=0
    timeout 10 env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS -u XDG_RUNTIME_DIR \
      ORVANE_DIR="$folder" HOME="$folder/home" XDG_CONFIG_HOME="$folder/home/config" \
      "$orvane" "$argument" 2>"$work/stderr" || status=$?
    after=$(packets)
    case_name="orvane $argument ($settings)"
    if [ "$status" -ne 78 ]; then
      echo "FAIL: $case_name exited with $status, not 78:" >&2
      cat "$work/stderr" >&2
      failures=$((failures + 1))
    fi
    if [ "$after" -ne "$before" ]; then
      echo "FAIL: $case_name sent $((after - before)) packets on loopback" >&2
      failures=$((failures + 1))
    fi
    if [ "$(ls -A "$folder")" != "$before_files" ]; then
      echo "FAIL: $case_name wrote into its folder: $(ls -A "$folder" | tr '\n' ' ')" >&2
      failures=$((failures + 1))
    fi
    grep -q 'まだ設定されていません' "$work/stderr" || {
      echo "FAIL: $case_name did not say that it is not configured yet:" >&2
      cat "$work/stderr" >&2
      failures=$((failures + 1))
    }
    [ "$failures" -eq 0 ] && echo "ok: $case_name: status 78, no packet, no file"
  done
done
exit $((failures > 0))
