#!/usr/bin/env bash
# Runs a command as an ordinary user. Tests of refused writes (read-only files and folders)
# mean nothing as root, who may write anywhere; CI runs the tests as root, so there the
# command runs in a user namespace that maps root to uid/gid 1000 and loses its privileges
# over files. Anyone else runs the command as is.
set -euo pipefail
if [ "$(id -u)" -eq 0 ]; then
  exec unshare --user --map-user=1000 --map-group=1000 -- "$@"
fi
exec "$@"
