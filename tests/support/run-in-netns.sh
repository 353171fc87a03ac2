#!/usr/bin/env bash
# Runs a command in a network namespace of its own, so that address tests list and ask only
# what they set up: loopback, and a veth pair with BOTH ends inside the namespace.
#
#   orv0 (index 10), "the machine":  192.0.2.10/24, 100.64.1.2/10, 2001:db8::10/64,
#                                    2001:db8::20/64 (deprecated), and by SLAAC from
#                                    2001:db8:1::/64 a stable and a temporary address
#   rtr0 (index 20), "the router":   192.0.2.1/24, the default gateway of orv0
#
# Nothing leaves the namespace: it has no other interface, and no route out of it. Its mount
# namespace of its own puts a resolv.conf naming 127.0.0.1 over /etc/resolv.conf, so that a
# name the hosts file does not list fails at once and no query asks the machine's resolver.
# Without a namespace the command is not run and the script fails (as root: unshare --net
# --mount; otherwise with a user namespace mapping the caller to root).
set -euo pipefail

if [ "${ORVANE_IN_NETNS:-}" != 1 ]; then
  export ORVANE_IN_NETNS=1
  if [ "$(id -u)" -eq 0 ]; then
    exec unshare --net --mount --propagation private -- "$0" "$@"
  fi
  exec unshare --net --mount --propagation private --map-root-user -- "$0" "$@"
fi

here=$(cd "$(dirname "$0")" && pwd)
# A tmpfs of the namespace's own holds the file, so nothing is left behind on the disk.
resolver_dir=$(mktemp -d)
mount -t tmpfs -o size=64k orvane-resolver "$resolver_dir"
printf 'nameserver 127.0.0.1\n' >"$resolver_dir/resolv.conf"
mount --bind "$resolver_dir/resolv.conf" "$(readlink -f /etc/resolv.conf)"
ip link set lo up
ip link add orv0 index 10 type veth peer name rtr0 index 20
for interface in orv0 rtr0; do
  sysctl -qw "net.ipv6.conf.$interface.dad_transmits=0" "net.ipv6.conf.$interface.accept_dad=0"
done
sysctl -qw net.ipv6.conf.orv0.use_tempaddr=2 net.ipv6.conf.orv0.accept_ra=2 \
  net.ipv6.conf.rtr0.accept_ra=0 net.ipv4.conf.rtr0.accept_local=1
ip link set orv0 up
ip link set rtr0 up
ip addr add 192.0.2.10/24 dev orv0
ip addr add 100.64.1.2/10 dev orv0
ip addr add 192.0.2.1/24 dev rtr0
ip addr add 2001:db8::10/64 dev orv0 nodad
ip addr add 2001:db8::20/64 dev orv0 nodad preferred_lft 0
ip route add default via 192.0.2.1 dev orv0

python3 "$here/send_router_advertisement.py" rtr0 2001:db8:1::
# SLAAC runs in the kernel: wait (at most 5 s) for the temporary address and its stable twin.
for _ in $(seq 50); do
  addresses=$(ip -6 addr show dev orv0)
  if grep -q 'temporary' <<<"$addresses" && grep 'mngtmpaddr' <<<"$addresses" | grep -vq tentative; then
    break
  fi
  sleep 0.1
done
grep -q 'temporary' <<<"$(ip -6 addr show dev orv0)" || {
  echo "run-in-netns.sh: no temporary IPv6 address after the router advertisement" >&2
  exit 1
}
exec "$@"
