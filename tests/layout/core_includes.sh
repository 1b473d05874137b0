#!/usr/bin/env bash
# The folders build on each other one way: no Qt-free core file (the top level of
# platform, common, link, device and sites, everything but their qt/ folders) includes a
# header of ui/, the page folders or app/. Prints every such include and fails on one.
# Usage: core_includes.sh SOURCE_DIR
set -euo pipefail
src="${1:?usage: core_includes.sh SOURCE_DIR}/src"
core="platform common link device sites"
above="ui|config|elements|service|reports|module|app"

files=()
for d in $core; do
  [ -d "$src/$d" ] || continue
  while IFS= read -r -d '' f; do
    files+=("$f")
  done < <(find "$src/$d" -path '*/qt' -prune -o -type f \
                \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.inc' \) -print0)
done
if [ "${#files[@]}" -eq 0 ]; then
  echo "no core sources under $src" >&2
  exit 2
fi

# A quoted or angled include whose path, after any "../" or "./", starts with a folder
# above the core.
pattern="^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"<](\\.\\.?/)*($above)/"
if found=$(grep -HnE "$pattern" "${files[@]}"); then
  echo "core files include from above the core:" >&2
  echo "${found//$src\//src/}" >&2
  exit 1
fi
echo "${#files[@]} core files checked: none includes ui/, a page folder or app/"
