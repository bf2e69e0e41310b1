#!/usr/bin/env bash
# A second start with a file hands it to the running program and ends; the tool server's
# `oeffnen` does the same through it, and the server's later edit of that plan shows in its
# window (run under xvfb-run).
#   handoff_gui_test.sh PATH/TO/Gatterbau PATH/TO/gatterbau-mcp
set -euo pipefail
program=${1:?usage: handoff_gui_test.sh GATTERBAU GATTERBAU_MCP}
mcp=${2:?usage: handoff_gui_test.sh GATTERBAU GATTERBAU_MCP}
source "$(dirname "$0")/../../../support/gui_session.sh"

for n in 1 2 3; do
  "$program" --export "beispiel:$n" "$work/plan $n.gatterbau" || fail "example $n not exported"
done

# Waits up to 15 seconds for a visible window of `pid` whose title starts with `title`.
window_of() {
  timeout 15 xdotool search --sync --all --onlyvisible --pid "$1" --name "^$2" | head -n 1
}

"$program" "$work/plan 1.gatterbau" >/dev/null &
first=$!
pids+=("$first")
window_of "$first" "plan 1" >/dev/null || fail "the first start shows no window"

status=0
timeout 10 "$program" "$work/plan 2.gatterbau" >/dev/null || status=$?
[[ $status -eq 0 ]] || fail "the second start did not hand off and end (status $status)"
window_of "$first" "plan 2" >/dev/null || fail "the running program opened no window for the handed file"

# The tool server starts the program beside it, which hands the plan on.
requests='{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2024-11-05"}}
{"jsonrpc":"2.0","method":"notifications/initialized"}
{"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"oeffnen","arguments":{"datei":"'"$work/plan 3.gatterbau"'"}}}'
answer=$(timeout 20 "$mcp" <<<"$requests") || fail "gatterbau-mcp failed: $answer"
[[ $answer == *'Geöffnet: '* && $answer != *'"isError":true'* ]] || fail "oeffnen answered: $answer"
plan3=$(window_of "$first" "plan 3") || fail "oeffnen did not reach the running program"
[[ -n $plan3 ]] || fail "oeffnen did not reach the running program"

# An edit the server makes afterwards shows in the open window: one more function block.
before=$(xdotool getwindowname "$plan3")
count=${before##* – }
count=${count%% *}
edit='{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2024-11-05"}}
{"jsonrpc":"2.0","method":"notifications/initialized"}
{"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"baustein_setzen","arguments":{"datei":"'"$work/plan 3.gatterbau"'","bausteine":[{"art":"and"}]}}}'
answer=$(timeout 20 "$mcp" <<<"$edit") || fail "gatterbau-mcp failed: $answer"
[[ $answer != *'"isError":true'* ]] || fail "baustein_setzen answered: $answer"
await_title "$plan3" "plan 3 – $((count + 1)) Blöcke" 30

# The program the server started ended after handing the plan on.
for _ in $(seq 50); do
  pgrep -f -- "$work/plan 3" >/dev/null || break
  sleep 0.1
done
pgrep -f -- "$work/plan 3" >/dev/null && fail "the program started by oeffnen keeps running"
echo "ok"
