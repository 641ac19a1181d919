#!/usr/bin/env bash
# Whole-run timings of tvar, each printed as a ratio to a baseline measured in the same run:
#   start-up   to the first frame, against `tvar --help` (loading the program and its libraries)
#   save-frame the frame thread's cost of a saved frame (from --frame-times), against a frame
#              drawn and read back, and the whole run's cost per saved frame
#   frames     longest frame against the median past each screen's first frame, in catalogue
#              runs that draw every frame (--draw-every-frame; also without the scenario's
#              save-frame steps, and one saving every frame, labelled) and in one that draws none
#
#   bench/runs/frame-budget.sh [TVAR] [RUNS]     (TVAR: build/default/app/tvar, RUNS: 11)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
tvar="${1:-$root/build/default/app/tvar}"
# An absolute path: the catalogue runs below work in a folder of their own.
case "$tvar" in */*) tvar="$(cd "$(dirname "$tvar")" && pwd)/$(basename "$tvar")" ;; esac
runs="${2:-11}"
work="$(mktemp -d "${TMPDIR:-/tmp}/tvar-frame-budget-XXXXXX")"
trap 'rm -rf "$work"' EXIT
export TVAR_ASSETS="${TVAR_ASSETS:-$root/assets}"

now() { date +%s%N; }
# Median wall time in ms of RUNS runs of the command.
median_ms() {
  local times=()
  for ((i = 0; i < runs; i++)); do
    local t0 t1
    t0=$(now)
    "$@" > /dev/null 2>&1 || true
    t1=$(now)
    times+=($(((t1 - t0) / 1000)))
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {printf "%.1f", a[int((NR+1)/2)]/1000}'
}
# Whether this build has the frame-time options (older builds do not).
has_frame_times=0
case "$("$tvar" --help 2>&1 || true)" in *--frame-times*) has_frame_times=1 ;; esac
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

# --- start-up ---
help_ms=$(median_ms "$tvar" --help)
first_ms=$(median_ms "$tvar" --headless --max-seconds 0.0166 --settings "$work/s1.txt")
echo "start-up to the first frame: $first_ms ms, tvar --help: $help_ms ms," \
     "ratio $(ratio "$first_ms" "$help_ms")"

# --- saved frames ---
# Both scripts save one frame first (the GL context is made then); the second saves ten more.
saves=10
{ echo "frames 2"; echo "save-frame warm.png"; echo "frames 13"; } > "$work/plain.txt"
{ echo "frames 2"; echo "save-frame warm.png"; echo "frames 1"
  for ((i = 0; i < saves; i++)); do echo "save-frame f$i.png"; echo "frames 1"; done
  echo "frames 2"; } > "$work/saves.txt"
run_scenario() {  # scenario, frame-times file or empty
  local extra=()
  [ -n "$2" ] && extra=(--frame-times "$2")
  rm -rf "$work/out"; mkdir -p "$work/out"
  "$tvar" --headless --scenario "$1" --settings "$work/s2.txt" --frames-out "$work/out" \
          --frames-every 100000 "${extra[@]}"
}
plain_ms=$(median_ms run_scenario "$work/plain.txt" "")
saves_ms=$(median_ms run_scenario "$work/saves.txt" "")
per_save=$(awk -v a="$saves_ms" -v b="$plain_ms" -v n="$saves" 'BEGIN { printf "%.1f", (a - b) / n }')
echo "saved frame, whole run: $per_save ms per saved frame (run with $saves saves $saves_ms ms," \
     "without $plain_ms ms)"
if [ "$has_frame_times" = 1 ]; then
  run_scenario "$work/saves.txt" "$work/times.txt" > /dev/null 2>&1
  # Frame 2 holds the warm-up save, frames 3 to 2 + n one save each (drawn, read back and,
  # before the save worker, encoded and written on the frame thread).
  sed -n "3,$((2 + saves))p" "$work/times.txt" | cut -d' ' -f1 | sort -n |
    awk -v n="$saves" '{ a[NR] = $1 } END {
      printf "saved frame on the frame thread: %.1f ms (median of %d, drawing and read-back included)\n",
             a[int((NR + 1) / 2)] / 1000, n }'
  median_frame=$(cut -d' ' -f1 "$work/times.txt" | sort -n | awk '{ a[NR] = $1 } END { printf "%.3f", a[int((NR + 1) / 2)] / 1000 }')
  echo "  (median frame of that run: $median_frame ms)"
fi

# --- longest frame against the median ---
# The catalogue run as a user sees it: every frame drawn (--draw-every-frame) and none saved
# by the options, three times (the load of the machine moves single runs). The scenario's own
# save-frame steps read a frame back on the frame thread and encode it on a worker; a second
# figure runs the scenario without them, and a third saves every frame (--frames-out), which
# makes the frame thread wait on the PNG encoder: labelled as such, not what a user sees.
# The runs work in a folder of their own: save-frame writes beside them.
if [ "$has_frame_times" = 1 ]; then
  scenario="$root/assets/scenarios/catalogue_browse.txt"
  grep -v '^save-frame ' "$scenario" > "$work/catalogue_unsaved.txt"
  # The summary line, then which frame past its screen's first is the longest (1-based, as
  # --frame-times counts lines) and on which screen, so that a long frame can be looked into.
  summary() {  # scenario, settings file, extra options...
    local sc="$1" st="$2" line which
    shift 2
    rm -f "$st" "$work/frames.txt"
    line=$(cd "$work" && "$tvar" --headless --scenario "$sc" --settings "$st" --summary \
                           --frame-times "$work/frames.txt" "$@" 2>/dev/null | grep '^frames:' || true)
    which=$(awk 'NR > 1 && $2 == screen && $1 > longest { longest = $1; at = NR; on = $2 }
                 { screen = $2 } END { if (at) printf "frame %d, screen %d", at, on }' \
                "$work/frames.txt" 2>/dev/null || true)
    echo "$line${which:+ [$which]}"
  }
  echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
  for ((i = 1; i <= 3; i++)); do
    echo "catalogue run, every frame drawn ($i): $(summary "$scenario" "$work/s3.txt" \
      --draw-every-frame)"
  done
  for ((i = 1; i <= 3; i++)); do
    echo "catalogue run, every frame drawn, no save-frame step ($i):" \
         "$(summary "$work/catalogue_unsaved.txt" "$work/s3.txt" --draw-every-frame)"
  done
  rm -rf "$work/out"; mkdir -p "$work/out"
  echo "catalogue run, every frame drawn and saved (--frames-out, waits on the encoder):" \
       "$(summary "$scenario" "$work/s3.txt" --frames-out "$work/out")"
  echo "catalogue run, no frame drawn: $(summary "$scenario" "$work/s4.txt")"
fi
