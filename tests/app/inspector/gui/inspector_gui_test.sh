#!/usr/bin/env bash
# The inspector in a real X window (run under xvfb-run), under the locale given: a PI controller
# selected on the canvas, 150 typed into "Verstärkung KC" (0 to 99.99, two decimals) and saved
# holds 99.99 in the file, and the field shows the limit in the locale's form. The field's text
# is copied into the block's comment, so the saved file shows what the field showed.
#   inspector_gui_test.sh PATH/TO/Gatterbau LOCALE EXPECTED-FIELD-TEXT
set -euo pipefail
program=${1:?usage: inspector_gui_test.sh GATTERBAU LOCALE TEXT}
export LANG=${2:?locale missing} LC_ALL=$2
shown=${3:?expected text missing}
export QT_QPA_PLATFORM=xcb
work=$(mktemp -d)
runtime=$(mktemp -d)
chmod 700 "$runtime"
export XDG_RUNTIME_DIR=$runtime
pid=
cleanup() {
  [ -n "$pid" ] && { kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; }
  rm -rf "$work" "$runtime"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cat >"$work/pi.gatterbau" <<'JSON'
{"author": "", "title": "KC",
 "blocks": [
  {"id": "00000000-0000-4000-8000-000000000001", "kind": "piController", "number": 1, "x": 96, "y": 96}],
 "wires": []}
JSON

"$program" "$work/pi.gatterbau" >/dev/null &
pid=$!
window=$(xdotool search --sync --all --onlyvisible --pid "$pid" --name '^pi\.gatterbau' | head -n 1)
xdotool windowfocus --sync "$window"

# Window points in the 1380 x 860 window: the block on the canvas (which starts 264 right of the
# window's edge), and in the inspector the name field and the KC field of a PI controller.
xdotool mousemove --window "$window" $((264 + 116)) 110 click 1
sleep 0.5
xdotool mousemove --window "$window" 1297 307 click 1
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 20 150
xdotool key --clearmodifiers Return ctrl+a ctrl+c
xdotool mousemove --window "$window" 1286 177 click 1
xdotool key --clearmodifiers ctrl+v ctrl+s

for _ in $(seq 100); do
  grep -q '"comment"' "$work/pi.gatterbau" && break
  sleep 0.1
done
grep -qE '"KC": 99\.99([,}]|$)' "$work/pi.gatterbau" || { cat "$work/pi.gatterbau" >&2; fail "KC is not 99.99 in the file"; }
grep -qF "\"comment\": \"$shown\"" "$work/pi.gatterbau" || { cat "$work/pi.gatterbau" >&2; fail "the field did not show $shown"; }
echo "ok"
