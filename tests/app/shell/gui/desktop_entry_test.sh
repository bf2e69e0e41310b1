#!/usr/bin/env bash
# The desktop entry is valid, and the installed file type makes *.gatterbau a kind of JSON
# under the name the entry announces.
#   desktop_entry_test.sh DATA_FOLDER BUILD_FOLDER
set -euo pipefail
data=${1:?usage: desktop_entry_test.sh DATA_FOLDER BUILD_FOLDER}
build=${2:?usage: desktop_entry_test.sh DATA_FOLDER BUILD_FOLDER}
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Hints count too: each one is something a desktop may show wrongly.
report=$(desktop-file-validate "$data/gatterbau.desktop" 2>&1) || fail "desktop-file-validate: $report"
[[ -z $report ]] || fail "desktop-file-validate: $report"

cmake --install "$build" --component desktop --prefix "$prefix" >/dev/null
share=$prefix/share
for file in applications/gatterbau.desktop mime/packages/gatterbau.xml icons/hicolor/scalable/apps/gatterbau.svg; do
  [[ -f $share/$file ]] || fail "not installed: share/$file"
done

# The entry's first type is ours, its icon the installed one.
entry=$share/applications/gatterbau.desktop
type=$(sed -n 's/^MimeType=\([^;]*\);.*/\1/p' "$entry")
[[ -n $type ]] || fail "no MimeType in the entry"
grep -qx 'Icon=gatterbau' "$entry" || fail "the icon is not the installed gatterbau.svg"
grep -qx 'Exec=Gatterbau %F' "$entry" || fail "Exec does not start Gatterbau with the files"

# Told where the database is, the tool does not warn that no desktop would look there.
XDG_DATA_DIRS=$share PKGSYSTEM_ENABLE_FSYNC=0 update-mime-database "$share/mime"
[[ -f $share/mime/$type.xml ]] || fail "no type $type after update-mime-database"
grep -qx "[0-9]*:$type:\*\.gatterbau" "$share/mime/globs2" || fail "*.gatterbau is not $type: $(cat "$share/mime/globs2")"
grep -qx "$type application/json" "$share/mime/subclasses" || fail "$type is no kind of application/json"
grep -q '<comment xml:lang="de">Gatterbau-Schaltplan</comment>' "$share/mime/$type.xml" || fail "no German comment"
echo "ok"
