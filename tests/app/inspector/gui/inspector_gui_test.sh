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
source "$(dirname "$0")/../../../support/gui_session.sh"

cat >"$work/pi.gatterbau" <<'JSON'
{"author": "", "title": "KC",
 "blocks": [
  {"id": "00000000-0000-4000-8000-000000000001", "kind": "piController", "number": 1, "x": 96, "y": 96}],
 "wires": []}
JSON

open_window pi.gatterbau

# Window points: the block on the canvas, and in the inspector the name field and the KC field of
# a PI controller.
xdotool mousemove --window "$window" $((canvas_x + 116)) $((top + 110)) click 1
sleep 0.5
xdotool mousemove --window "$window" 1297 $((top + 307)) click 1
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 20 150
xdotool key --clearmodifiers Return ctrl+a ctrl+c
xdotool mousemove --window "$window" 1286 $((top + 177)) click 1
xdotool key --clearmodifiers ctrl+v ctrl+s

for _ in $(seq 100); do
  grep -q '"comment"' "$work/pi.gatterbau" && break
  sleep 0.1
done
grep -qE '"KC": 99\.99([,}]|$)' "$work/pi.gatterbau" || { cat "$work/pi.gatterbau" >&2; fail "KC is not 99.99 in the file"; }
grep -qF "\"comment\": \"$shown\"" "$work/pi.gatterbau" || { cat "$work/pi.gatterbau" >&2; fail "the field did not show $shown"; }
echo "ok"
