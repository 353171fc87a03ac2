#!/usr/bin/env bash
# Runs a command in a mount namespace of its own whose /etc/hosts names localhost for ::1
# and for 127.0.0.1, as Debian's own file does, so that tests reach a server by name over
# IPv6 and IPv4 through the system's resolver, with no query leaving the machine, whatever
# the machine's /etc/hosts says. The machine's files are not touched: the file is mounted
# over /etc/hosts inside the namespace only (as root: unshare --mount; otherwise with a user
# namespace mapping the caller to root). Without a namespace the command is not run and the
# script fails.
set -euo pipefail

if [ "${ORVANE_IN_HOSTS_NS:-}" != 1 ]; then
  export ORVANE_IN_HOSTS_NS=1
  if [ "$(id -u)" -eq 0 ]; then
    exec unshare --mount --propagation private -- "$0" "$@"
  fi
  exec unshare --mount --propagation private --map-root-user -- "$0" "$@"
fi

# A tmpfs of the namespace's own holds the file: nothing is left behind on the disk.
dir=$(mktemp -d)
mount -t tmpfs -o size=64k orvane-hosts "$dir"
printf '%s\n' '127.0.0.1 localhost' '::1 localhost ip6-localhost ip6-loopback' >"$dir/hosts"
mount --bind "$dir/hosts" /etc/hosts
set +e
"$@"
status=$?
umount /etc/hosts
umount "$dir"
rmdir "$dir"
exit $status
