#!/usr/bin/env bash
# The block library in a real X window (run under xvfb-run): a kind found with the search field
# and dragged with the mouse onto the canvas lands snapped at the drop point; Ctrl+S saves it.
#   library_gui_test.sh PATH/TO/Gatterbau
set -euo pipefail
program=${1:?usage: library_gui_test.sh GATTERBAU}
source "$(dirname "$0")/../../../support/gui_session.sh"

cat >"$work/leer.gatterbau" <<'JSON'
{"author": "", "title": "", "blocks": [], "wires": []}
JSON

open_window leer.gatterbau

# The search field spans the library's top; "XOR" leaves one section with one row under it.
xdotool mousemove --window "$window" 120 $((top + 18)) click 1
xdotool type --delay 20 XOR
sleep 0.3

# Window point (canvas_x + 300, top + 300) is diagram point (300, 300). The 48 x 40 gate centred there
# has its corner at (276, 280), on the grid (280, 280).
row_x=80 row_y=$((top + 88))
xdotool mousemove --window "$window" $row_x $row_y mousedown 1
for step in 1 2 3 4 5 6 7 8; do
  xdotool mousemove --window "$window" $((row_x + step * (canvas_x + 300 - row_x) / 8)) $((row_y + step * (top + 300 - row_y) / 8))
  sleep 0.05
done
sleep 0.2
xdotool mouseup 1
sleep 0.3
xdotool key --clearmodifiers ctrl+s

# Waits up to ten seconds for the file to hold the block.
for _ in $(seq 100); do
  grep -q '"kind": "xor"' "$work/leer.gatterbau" && break
  sleep 0.1
done
grep -q '"kind": "xor"' "$work/leer.gatterbau" || fail "no block dropped and saved"
block=$(tr -d ' \n' <"$work/leer.gatterbau")
[[ $block == *'"x":280,'* ]] || fail "block not at x 280: $block"
[[ $block =~ \"y\":280[,}] ]] || fail "block not at y 280: $block"
echo "ok"
