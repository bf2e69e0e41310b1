#!/usr/bin/env bash
# The truth table in a real X window (run under xvfb-run): Strg+Umschalt+T opens the sheet over
# the latch example, "Als CSV sichern …" goes through the real file dialog, and the file holds
# the whole table: a header and one line per input combination, outputs at both instants.
#   truth_table_gui_test.sh PATH/TO/Gatterbau
set -euo pipefail
program=${1:?usage: truth_table_gui_test.sh GATTERBAU}
source "$(dirname "$0")/../../../support/gui_session.sh"

"$program" --export beispiel:2 "$work/latch.gatterbau"
open_window latch.gatterbau
xdotool key --clearmodifiers ctrl+shift+t
sheet=$(xdotool search --sync --onlyvisible --name "^Wahrheitstabelle$" | head -n 1)
# The table computes in the background; the save button is there once it is done.
sleep 1.5
eval "$(xdotool getwindowgeometry --shell "$sheet")"
# "Als CSV sichern …" sits left of "Fertig" at the sheet's bottom right.
xdotool mousemove --window "$sheet" $((WIDTH - 157)) $((HEIGHT - 28)) click 1
dialog=$(xdotool search --sync --onlyvisible --name "^Als CSV sichern$" | head -n 1)
xdotool windowfocus --sync "$dialog"
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 20 "$work/tabelle.csv"
xdotool key --clearmodifiers Return
for _ in $(seq 50); do [[ -s $work/tabelle.csv ]] && break; sleep 0.1; done
[[ -s $work/tabelle.csv ]] || fail "no CSV file written"

expected="I1 Start;I2 Stopp (Öffner);I3 Not-Aus (Öffner);Q1 nach 0,00 s;Q2 nach 0,00 s;Q1 nach 3,00 s;Q2 nach 3,00 s"
[[ $(head -n 1 "$work/tabelle.csv") == "$expected" ]] || fail "header: $(head -n 1 "$work/tabelle.csv")"
[[ $(wc -l < "$work/tabelle.csv") == 9 ]] || fail "$(wc -l < "$work/tabelle.csv") lines, expected 9"
[[ $(tail -n 1 "$work/tabelle.csv") == "1;1;1;1;0;1;1" ]] || fail "last row: $(tail -n 1 "$work/tabelle.csv")"
echo "ok"
