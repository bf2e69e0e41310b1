#!/usr/bin/env bash
# The disk watch in a real X window (run under xvfb-run): a plan file rewritten by another
# program shows up in the open window, twice; once the window holds edits of its own, a
# rewrite leaves them alone; undone, they let the rewrite in, and redo brings them back. The title's block count tells which plan the window shows.
#   disk_watch_gui_test.sh PATH/TO/Gatterbau
set -euo pipefail
program=${1:?usage: disk_watch_gui_test.sh GATTERBAU}
source "$(dirname "$0")/../../../support/gui_session.sh"

# Function blocks: the running light 3, the stairwell light 2, the latch 3, the counter 4.
"$program" --export beispiel:5 "$work/plan.gatterbau"
open_window plan.gatterbau
await_title "$window" "plan – 3 Blöcke"

sleep 0.2
"$program" --export beispiel:1 "$work/plan.gatterbau"
await_title "$window" "plan – 2 Blöcke"
sleep 3
"$program" --export beispiel:2 "$work/plan.gatterbau"
await_title "$window" "plan – 3 Blöcke"

# Delete everything in the window (a click on empty canvas, far below the plan, gives it the
# keys), then rewrite.
xdotool mousemove --window "$window" $((canvas_x + 500)) $((top + 550)) click 1
xdotool key --clearmodifiers ctrl+a Delete
await_title "$window" "plan* – 0 Blöcke"
"$program" --export beispiel:3 "$work/plan.gatterbau"
# Two passes at least.
sleep 2.5
[[ $(xdotool getwindowname "$window") == "plan* – 0 Blöcke" ]] || fail "the window's edits were replaced"

# Undo shows the plan before the deletion; the file's plan follows within a second, and redo
# brings the deletion back as the window's own edit.
xdotool key --clearmodifiers ctrl+z
await_title "$window" "plan – 4 Blöcke"
xdotool key --clearmodifiers ctrl+shift+z
await_title "$window" "plan* – 0 Blöcke"
echo "ok"
