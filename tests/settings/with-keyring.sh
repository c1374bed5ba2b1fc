#!/bin/sh
# Runs a test program inside a private D-Bus session with a real GNOME keyring unlocked in it,
# in a home folder of its own. Without dbus-run-session or gnome-keyring-daemon the program
# runs alone and skips its keyring cases.
set -u
if ! command -v dbus-run-session >/dev/null 2>&1 || ! command -v gnome-keyring-daemon >/dev/null 2>&1; then
  exec env -u DBUS_SESSION_BUS_ADDRESS "$@"
fi
home=$(mktemp -d "${TMPDIR:-/tmp}/kvkeyring.XXXXXX") || exit 1
mkdir -m 700 "$home/run"
HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" \
XDG_RUNTIME_DIR="$home/run" dbus-run-session -- sh -c '
  printf "test" | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
  keyring=$!
  # Until the keyring owns its name on the bus (at most 5 s); the program skips without it.
  i=0
  while [ $i -lt 50 ] && ! dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true"; do
    sleep 0.1; i=$((i + 1))
  done
  "$@"; rc=$?
  kill $keyring 2>/dev/null; wait $keyring 2>/dev/null
  exit $rc' sh "$@"
rc=$?
rm -rf "$home"
exit $rc
