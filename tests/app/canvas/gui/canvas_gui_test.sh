#!/usr/bin/env bash
# The canvas in a real X window (run under xvfb-run): a wire drawn with the mouse from an output
# to an input and saved with Ctrl+S reaches the file; blocks copied in one Gatterbau process
# paste into a window of another through the system clipboard.
#   canvas_gui_test.sh PATH/TO/Gatterbau
set -euo pipefail
program=${1:?usage: canvas_gui_test.sh GATTERBAU}
source "$(dirname "$0")/../../../support/gui_session.sh"

# I1 at (96, 96) and Q1 at (256, 96), not wired: I1's output pin lies at (152, 108), Q1's
# input pin at (248, 108) (terminals are 48 x 24, pins stand 8 off the frame).
cat >"$work/plan.gatterbau" <<'JSON'
{"author": "", "title": "GUI",
 "blocks": [
  {"id": "00000000-0000-4000-8000-000000000001", "kind": "input", "number": 1, "x": 96, "y": 96},
  {"id": "00000000-0000-4000-8000-000000000002", "kind": "output", "number": 1, "x": 256, "y": 96}],
 "wires": []}
JSON
cat >"$work/leer.gatterbau" <<'JSON'
{"author": "", "title": "", "blocks": [], "wires": []}
JSON

# Waits up to ten seconds for a file to contain a text.
await_in_file() {
  for _ in $(seq 100); do
    grep -q "$2" "$1" && return 0
    sleep 0.1
  done
  return 1
}

# Draw a wire, save.
open_window plan.gatterbau
plan=$window
xdotool windowfocus --sync "$plan"
xdotool mousemove --window "$plan" $((canvas_x + 152)) $((top + 108)) mousedown 1 \
  mousemove --window "$plan" $((canvas_x + 200)) $((top + 110)) mousemove --window "$plan" $((canvas_x + 248)) $((top + 108)) mouseup 1
xdotool key --clearmodifiers ctrl+s
await_in_file "$work/plan.gatterbau" '"to"' || fail "the drawn wire was not saved"
grep -q '"block": "00000000-0000-4000-8000-000000000002"' "$work/plan.gatterbau" || fail "wire to the wrong block"

# Copy everything in this window, paste into a second process's window, save there.
xdotool windowfocus --sync "$plan"
xdotool key --clearmodifiers ctrl+a ctrl+c
open_window leer.gatterbau
empty=$window
xdotool windowfocus --sync "$empty"
xdotool key --clearmodifiers ctrl+v
# The clip arrives on the event loop after the key; the title's modified mark tells when.
for _ in $(seq 100); do
  [[ $(xdotool getwindowname "$empty") == *'*'* ]] && break
  sleep 0.1
done
xdotool key --clearmodifiers ctrl+s
await_in_file "$work/leer.gatterbau" '"kind": "output"' || fail "nothing pasted from the other process"
grep -q '"to"' "$work/leer.gatterbau" || fail "the wire between the copied blocks was not pasted"
echo "ok"
