#!/bin/bash
# Starts the program on a virtual X display, waits for its main window, takes a
# screenshot into the artifacts folder and ends the program.
# Usage: main_window.sh <program> <artifacts folder>
set -u
program="$1"
artifacts="$2"
mkdir -p "$artifacts"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat > "$work/inner.sh" <<'INNER'
#!/bin/bash
set -u
program="$1"; shot="$2"; work="$3"
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" QT_QPA_PLATFORM=xcb
"$program" & pid=$!
title="Тарнел Орсан РМ-740 (ГЛВ)"
found=0
for _ in $(seq 1 100); do
  if xwininfo -root -tree 2>/dev/null | grep -qF "$title"; then found=1; break; fi
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
sleep 0.5
status=0
if [ "$found" = 1 ] && kill -0 "$pid" 2>/dev/null; then
  import -window root "$shot" || status=1
else
  echo "the main window did not appear"; status=1
fi
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
exit $status
INNER
chmod +x "$work/inner.sh"
xvfb-run -a -s "-screen 0 1280x800x24" "$work/inner.sh" "$program" "$artifacts/main_window.png" "$work"
status=$?
[ $status -eq 0 ] && [ -s "$artifacts/main_window.png" ] || exit 1
echo "screenshot: $artifacts/main_window.png"
