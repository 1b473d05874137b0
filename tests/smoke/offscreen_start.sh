#!/bin/bash
# Starts the program on Qt's offscreen platform with its settings in a temporary folder
# and ends it after a moment; it must have started and still be running by then.
# Usage: offscreen_start.sh <program>
set -u
program="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" QT_QPA_PLATFORM=offscreen
"$program" >"$work/output.txt" 2>&1 &
pid=$!
sleep 3
if ! kill -0 "$pid" 2>/dev/null; then
  wait "$pid"
  echo "the program ended by itself (status $?)"
  cat "$work/output.txt"
  exit 1
fi
kill "$pid"
wait "$pid" 2>/dev/null
exit 0
