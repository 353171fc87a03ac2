#!/usr/bin/env bash
# Runs a command against a real, private Secret Service: a D-Bus session of its own with a
# gnome-keyring-daemon whose login keyring is created and unlocked for this run only, in a
# throw-away HOME, so that the user's own keyring and bus are never touched. The daemon is
# stopped by its PID and the scratch folder removed when the command ends; the command's
# exit status is returned. ORVANE_KEYRING_HOME names a HOME of the caller's to use instead
# of the throw-away one, for a test that reads what the command saved there afterwards.
set -euo pipefail

if [ -z "${ORVANE_KEYRING_SESSION:-}" ]; then
  export ORVANE_KEYRING_SESSION=1
  unset DBUS_SESSION_BUS_ADDRESS
  exec dbus-run-session -- "$0" "$@"
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/orvane-keyring.XXXXXX")
export HOME="${ORVANE_KEYRING_HOME:-$scratch/home}"
export XDG_DATA_HOME="$HOME/.local/share"
export XDG_CONFIG_HOME="$HOME/.config"
export XDG_CACHE_HOME="$HOME/.cache"
export XDG_RUNTIME_DIR="$scratch/run"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$HOME" "$XDG_RUNTIME_DIR"

# The login keyring's password comes on stdin; with --foreground the daemon stays our child.
printf '%s' "orvane-test-keyring" |
  gnome-keyring-daemon --foreground --unlock --components=secrets \
    >"$scratch/daemon.out" 2>"$scratch/daemon.err" &
daemon=$!

cleanup() {
  kill "$daemon" 2>/dev/null || true
  wait "$daemon" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

# Wait, within ten seconds, until our daemon owns the Secret Service name and its login
# collection answers unlocked. Asking for the name before it is owned would make the bus
# activate a second daemon, so the first question goes to the bus itself.
name_owned() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
    grep -q 'boolean true'
}
collection_unlocked() {
  dbus-send --session --print-reply --dest=org.freedesktop.secrets \
    /org/freedesktop/secrets/aliases/default org.freedesktop.DBus.Properties.Get \
    string:org.freedesktop.Secret.Collection string:Locked 2>/dev/null |
    grep -q 'boolean false'
}
ready=0
for _ in $(seq 1 100); do
  if name_owned && collection_unlocked; then
    ready=1
    break
  fi
  if ! kill -0 "$daemon" 2>/dev/null; then
    break
  fi
  sleep 0.1
done
if [ "$ready" != 1 ]; then
  echo "run-with-keyring: the keyring did not come up unlocked" >&2
  cat "$scratch/daemon.err" >&2 || true
  exit 1
fi

status=0
"$@" || status=$?
exit "$status"
