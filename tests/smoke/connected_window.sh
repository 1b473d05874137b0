#!/bin/bash
# Runs the connected-window smoke program on a virtual X display and keeps its
# screenshots in the artifacts folder. Exits 77 (skipped) without xvfb-run.
# Usage: connected_window.sh <smoke program> <artifacts folder>
set -u
program="$1"
artifacts="$2"
if ! command -v xvfb-run >/dev/null 2>&1; then
  echo "xvfb-run is not installed: skipped"
  exit 77
fi
mkdir -p "$artifacts"
shot="$artifacts/connected_window.png"
rm -f "$shot" "${shot%.png}_monitor.png"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
here=$(cd "$(dirname "$0")" && pwd)
# A sanitizer build ignores what the display system's libraries leave behind at exit.
export LSAN_OPTIONS="suppressions=$here/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work" QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1280x800x24" "$program" "$shot"
status=$?
[ $status -eq 0 ] && [ -s "$shot" ] || exit 1
echo "screenshot: $shot"
