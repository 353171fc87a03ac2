#!/bin/sh
# run-sshd.sh <folder> <password> <sshd> <arguments...>
#
# Runs a test's sshd in a mount namespace of its own, where /etc/shadow is a copy whose root
# entry takes the test's password: sshd (without PAM) checks passwords against the shadow
# file, and the machine's own file stays as it is. The process keeps its PID through each exec,
# so the caller's PID is sshd's. sshd's privilege separation folder, which the system service
# would make, lies in a /run of the namespace's own, so the machine's /run stays as it is too.
# The mounts need root, and so do the SFTP tests (sshd logs in as root).
set -eu
folder=$1
password=$2
shift 2
hash=$(openssl passwd -6 "$password")
umask 077
awk -F: -v OFS=: -v hash="$hash" '$1 == "root" { $2 = hash } { print }' /etc/shadow \
  >"$folder/shadow"
exec unshare --mount --propagation private \
  sh -c 'mount --bind "$0/shadow" /etc/shadow && mount -t tmpfs -o mode=0755 tmpfs /run &&
    mkdir /run/sshd && exec "$@"' "$folder" "$@"
