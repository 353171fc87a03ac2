#!/bin/sh
# run-sshd.sh <folder> <password> <sshd> <arguments...>
#
# Runs a test's sshd in a mount namespace of its own, where /etc/shadow is a copy whose root
# entry takes the test's password: sshd (without PAM) checks passwords against the shadow
# file, and the machine's own file stays as it is. The process keeps its PID through each exec,
# so the caller's PID is sshd's.
set -eu
folder=$1
password=$2
shift 2
hash=$(openssl passwd -6 "$password")
umask 077
awk -F: -v OFS=: -v hash="$hash" '$1 == "root" { $2 = hash } { print }' /etc/shadow \
  >"$folder/shadow"
# sshd's privilege separation folder, which the system service would make.
mkdir -p /run/sshd
exec unshare --mount --propagation private \
  sh -c 'mount --bind "$0/shadow" /etc/shadow && exec "$@"' "$folder" "$@"
