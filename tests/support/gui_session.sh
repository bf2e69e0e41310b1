# Sourced by the tests that drive the desktop program in a real X window (under xvfb-run), after
# they set `program`: a private work folder and runtime folder, removed at exit together with
# every program started through open_window.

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

# Where the canvas starts in a fresh 1380 x 860 window: right of the library column and the
# splitter handle, below the menu bar and the toolbar (where all three columns start),
# unscrolled at zoom 1.
canvas_x=264
top=52

# Starts the program on a file of the work folder, waits for its window and focuses it; sets
# `window`. Each program gets a runtime folder of its own, so it never hands its file to one
# started before (the test of that hand-off starts its programs itself).
open_window() {
  local own="$runtime/$((${#pids[@]} + 1))"
  mkdir -m 700 "$own"
  XDG_RUNTIME_DIR=$own "$program" "$work/$1" >/dev/null &
  pids+=($!)
  # The title starts with the document name: the file name without its extension.
  local name=${1%.*}
  window=$(xdotool search --sync --all --onlyvisible --pid "$!" --name "^${name//./\\.}" | head -n 1)
  xdotool windowfocus --sync "$window"
}

# Waits up to $3 tenths of a second (50 unless given) for the title of window $1 to be exactly $2.
await_title() {
  local title=""
  for _ in $(seq "${3:-50}"); do
    title=$(xdotool getwindowname "$1")
    [[ $title == "$2" ]] && return 0
    sleep 0.1
  done
  fail "title \"$title\", expected \"$2\""
}
