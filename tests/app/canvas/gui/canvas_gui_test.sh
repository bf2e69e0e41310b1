#!/usr/bin/env bash
# The canvas in a real X window (run under xvfb-run): a wire drawn with the mouse from an output
# to an input and saved with Ctrl+S reaches the file; blocks copied in one Gatterbau process
# paste into a window of another through the system clipboard.
#   canvas_gui_test.sh PATH/TO/Gatterbau
set -euo pipefail
program=${1:?usage: canvas_gui_test.sh GATTERBAU}
export QT_QPA_PLATFORM=xcb
work=$(mktemp -d)
runtime=$(mktemp -d)
chmod 700 "$runtime"
export XDG_RUNTIME_DIR=$runtime
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work" "$runtime"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# I1 at (96, 96) and Q1 at (256, 96), not wired: I1's output pin lies at (152, 108), Q1's
# input pin at (248, 108) (terminals are 48 x 24, pins stand 8 off the frame). The canvas starts
# 264 points right of the window's edge, beside the library column and the splitter handle.
cx=264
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

# Starts the program on a file and sets `window` once its window is mapped.
open_window() {
  "$program" "$work/$1" >/dev/null &
  pids+=($!)
  window=$(xdotool search --sync --all --onlyvisible --pid "$!" --name "^${1//./\\.}" | head -n 1)
}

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
xdotool mousemove --window "$plan" $((cx + 152)) 108 mousedown 1 \
  mousemove --window "$plan" $((cx + 200)) 110 mousemove --window "$plan" $((cx + 248)) 108 mouseup 1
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
