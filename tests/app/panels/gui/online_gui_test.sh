#!/usr/bin/env bash
# The online monitor in a real X window (run under xvfb-run): Strg+Alt+O shows it under the
# stairwell light, "Simulierte LOGO!" starts the simulated device and connects, a click on the
# I1 lamp switches the device's input, and mbpoll, a Modbus client of its own, reads Q1 on.
#   online_gui_test.sh PATH/TO/Gatterbau
set -euo pipefail
program=${1:?usage: online_gui_test.sh GATTERBAU}
source "$(dirname "$0")/../../../support/gui_session.sh"
command -v mbpoll >/dev/null || fail "mbpoll is missing; scripts/install-deps installs it"

# Q1 as coil 8192 of the device on the port it takes first; prints 1 or 0.
coil() { mbpoll -m tcp -a 1 -0 -r 8192 -t 0 -c 1 -1 -o 3 -p 5020 127.0.0.1 2>/dev/null | sed -n 's/^\[8192\]:[[:space:]]*//p'; }

"$program" --export beispiel:1 "$work/treppe.gatterbau"
open_window treppe.gatterbau
xdotool key --clearmodifiers ctrl+alt+o
sleep 1
# The connection box starts at the editing column's left edge, under the canvas.
xdotool mousemove --window "$window" 420 701 click 1
state=""
for _ in $(seq 50); do state=$(coil || true); [[ -n $state ]] && break; sleep 0.1; done
[[ $state == 0 ]] || fail "the simulated device does not answer with Q1 off (got \"$state\")"
# The first lamp of "EINGÄNGE" is I1.
xdotool mousemove --window "$window" 557 698 click 1
for _ in $(seq 50); do state=$(coil || true); [[ $state == 1 ]] && break; sleep 0.1; done
[[ $state == 1 ]] || fail "Q1 did not come on after I1 was clicked"
echo "ok"
