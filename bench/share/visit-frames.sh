#!/usr/bin/env bash
# Frame times of the whole visit in a run that draws every frame, as the window does:
# assets/scenarios/visit.txt headless with --draw-every-frame and --frame-times.
# Printed as ratios to the median frame of the same run:
#   longest    the longest frame, and the longest past each screen's first frame
#   capture    each capture frame: the frame whose end reads the photo back (the first frame on
#              the share screen); its PNG encoding and writing run on a worker
#   share      the longest frame on the share screen (screen 5) past its first frames: the flash,
#              the panel appearing, the share
#
#   bench/share/visit-frames.sh [BUILD_DIR]     (BUILD_DIR: build/default)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
bin="${1:-$root/build/default}"
# shellcheck source=../../tests/e2e/content-server.sh
. "$root/tests/e2e/content-server.sh"
begin_e2e_work tvar-visit-frames
fail() { echo "visit-frames: $*" >&2; exit 1; }

start_content_server "$bin/tools/pack/tvar-pack" "$bin/tools/devserver/tvar-devserver" \
  "$root/assets/data" --reports "$work/reports.jsonl"

run=("$bin/app/tvar" --headless --draw-every-frame --scenario "$root/assets/scenarios/visit.txt" --content-url "$url"
     --stats-url "$url/share/upload" --settings "$work/settings.txt" --gallery "$work/Pictures"
     --share-dir "$work/share" --frame-times "$work/times.txt")
mkdir -p "$work/out"
(cd "$work/out" && "${run[@]}") >"$work/tvar.log" 2>&1 ||
  { echo "visit-frames: the visit failed" >&2; tail -5 "$work/tvar.log" >&2; exit 1; }

median=$(awk '{print $1}' "$work/times.txt" | sort -n |
  awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}')
awk -v median="$median" '
  { t[NR] = $1; s[NR] = $2 }
  END {
    n = NR
    longest = 0; settled = 0; at = 0
    for (i = 1; i <= n; i++) {
      if (t[i] > longest) { longest = t[i]; at = i }
      if (i > 1 && s[i] == s[i - 1] && t[i] > settled) settled = t[i]
    }
    printf "visit: %d frames drawn, median %.1f ms\n", n, median / 1000
    printf "longest frame / median: %.2f (%.1f ms, frame %d, screen %d)\n", longest / median, longest / 1000, at, s[at]
    printf "longest past each screen'"'"'s first frame / median: %.2f (%.1f ms)\n", settled / median, settled / 1000
    k = 0
    for (i = 2; i <= n; i++)
      if (s[i] == 5 && s[i - 1] == 4) {
        k++
        printf "capture frame %d / median: %.2f (%.1f ms, frame %d)\n", k, t[i] / median, t[i] / 1000, i
      }
    if (k == 0) print "no capture frame in this run"
    share = 0; sat = 0
    for (i = 2; i <= n; i++)
      if (s[i] == 5 && s[i - 1] == 5 && t[i] > share) { share = t[i]; sat = i }
    if (sat) printf "share screen: longest past its first frame / median: %.2f (%.1f ms, frame %d)\n", share / median, share / 1000, sat
  }' "$work/times.txt"
