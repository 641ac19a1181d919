#!/usr/bin/env bash
# Whole-run timings of tvar, each printed as a ratio to a baseline measured in the same run:
#   start-up   to the first frame, against `tvar --help` (loading the program and its libraries)
#   save-frame the frame thread's cost of a saved frame (from --frame-times), against a frame
#              drawn and read back, and the whole run's cost per saved frame
#   frames     longest frame against the median past each screen's first frame, in a catalogue
#              run that draws every frame (--frames-out) and in one that draws none
#
#   bench/runs/frame-budget.sh [TVAR] [RUNS]     (TVAR: build/default/app/tvar, RUNS: 11)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
tvar="${1:-$root/build/default/app/tvar}"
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
if [ "$has_frame_times" = 1 ]; then
  scenario="$root/assets/scenarios/catalogue_browse.txt"
  rm -rf "$work/out"; mkdir -p "$work/out"
  line=$("$tvar" --headless --scenario "$scenario" --settings "$work/s3.txt" --summary \
           --frames-out "$work/out" 2>/dev/null | grep '^frames:' || true)
  echo "catalogue run, every frame drawn and saved: $line"
  line=$("$tvar" --headless --scenario "$scenario" --settings "$work/s4.txt" --summary \
           2>/dev/null | grep '^frames:' || true)
  echo "catalogue run, no frame drawn: $line"
fi
