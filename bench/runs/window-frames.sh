#!/usr/bin/env bash
# The window's frame at rest on the catalogue, timed over a whole run: tvar runs a scenario in a
# window (--window) on a private Xvfb server, goes to the catalogue and stays there; the
# median of its frames at rest (--frame-times: the frame's wall time, drawing and showing
# included) is printed against the 16.7 ms of 60 frames a second and against the median
# headless drawn frame of the same scenario (--draw-every-frame, no window), run right after.
# Then the same for the frames of a tab's slide, where every frame changes and is drawn.
#
#   bench/runs/window-frames.sh [TVAR] [RUNS]      (TVAR: build/default/app/tvar, RUNS: 3)
#
# What the figure means: Xvfb has no display hardware and no vertical blank, and Mesa's
# software rasteriser (llvmpipe) draws every pixel on the processor; a swap is a copy of the
# window's pixels into the X server. So the figure is the processor's cost of one window
# frame (draw at the render size, scale into the window, copy to the server), not a phone's
# frame rate; the ratio to the headless frame is the window's own overhead.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
tvar="${1:-$root/build/default/app/tvar}"
runs="${2:-3}"
command -v Xvfb > /dev/null || { echo "window-frames: Xvfb is not installed (scripts/setup)"; exit 1; }
work="$(mktemp -d "${TMPDIR:-/tmp}/tvar-window-frames-XXXXXX")"
xvfb=""
cleanup() {
  if [ -n "$xvfb" ]; then kill "$xvfb" 2> /dev/null || true; wait "$xvfb" 2> /dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
export TVAR_ASSETS="${TVAR_ASSETS:-$root/assets}"

# A desktop the size of a common monitor; Xvfb picks a free display number and writes it.
Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3> "$work/display" 2> "$work/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { echo "window-frames: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(cat "$work/display")"
unset WAYLAND_DISPLAY

# To the catalogue, 240 frames at rest, then a tab's slide (0.3 s) and its 20 frames: the rest
# counted is 180 frames that end 40 before the last (the tap takes fewer than 20 frames), the
# moving frames are the last 20.
cat > "$work/rest.txt" << SCENARIO
wait-shown @UI/Portrait/Title timeout 2
tap @UI/Portrait/Title/Page0/ButtonGroup/Next
tap @UI/Portrait/Title/Page1/Enter
wait-screen 1 timeout 2
tap @UI/Portrait/Main/Help/Panel/Close
frames 240
tap @UI/Portrait/Main/Tabs/Tab0
frames 20
SCENARIO

median_ms() { cut -d' ' -f1 | sort -n | awk '{ a[NR] = $1 } END { printf "%.2f", a[int((NR + 1) / 2)] / 1000 }'; }
median_rest() { tail -n 220 "$1" | head -n 180 | median_ms; }  # frame-times file
median_moving() { tail -n 20 "$1" | median_ms; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

windowed=()
headless=()
moving=()
movingHeadless=()
for ((i = 0; i < runs; i++)); do
  rm -f "$work/s.txt"
  "$tvar" --window --scenario "$work/rest.txt" --settings "$work/s.txt" \
          --frame-times "$work/w.txt" > "$work/w.log" 2>&1 ||
    { echo "window-frames: the window run failed:"; tail -5 "$work/w.log"; exit 1; }
  rm -f "$work/s.txt"
  "$tvar" --headless --draw-every-frame --scenario "$work/rest.txt" --settings "$work/s.txt" \
          --frame-times "$work/h.txt" > "$work/h.log" 2>&1 ||
    { echo "window-frames: the headless run failed:"; tail -5 "$work/h.log"; exit 1; }
  windowed+=("$(median_rest "$work/w.txt")")
  headless+=("$(median_rest "$work/h.txt")")
  moving+=("$(median_moving "$work/w.txt")")
  movingHeadless+=("$(median_moving "$work/h.txt")")
done
grep -m1 "window:" "$work/w.log" | sed 's/^.*window: /renderer: /' || true
mid() { printf '%s\n' "$@" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
w=$(mid "${windowed[@]}")
h=$(mid "${headless[@]}")
echo "window at rest on the catalogue (Xvfb + llvmpipe, median of $runs runs): $w ms a frame," \
     "$(ratio "$w" 16.667)x the 16.7 ms of 60 frames a second," \
     "$(ratio "$w" "$h")x a headless drawn frame ($h ms)"
echo "  runs: window ${windowed[*]} ms; headless drawn ${headless[*]} ms"
mw=$(mid "${moving[@]}")
mh=$(mid "${movingHeadless[@]}")
echo "window frame while a tab slides (every frame drawn): $mw ms," \
     "$(ratio "$mw" 16.667)x the 16.7 ms, $(ratio "$mw" "$mh")x a headless drawn frame ($mh ms)"
