#!/usr/bin/env bash
# The frames around a package download's completion, drawn as the window draws them: a first
# preview downloads its package from tvar-devserver on loopback, and the longest preview frame
# past the screen's first is set against the median preview frame of the same run. Runs it
# three times (a fresh settings file and a fresh package cache each time).
#   bench/preview/download-frames.sh [BUILD_DIR]        (default: build/default)
# The logic-only frames of bench_preview time the same completion without drawing; there a
# frame at rest costs microseconds, so the ratio says little about what a user sees.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bin=$(realpath "${1:-$root/build/default}")
# shellcheck source=../../tests/e2e/content-server.sh
. "$root/tests/e2e/content-server.sh"
begin_e2e_work tvar-download-frames

start_content_server "$bin/tools/pack/tvar-pack" "$bin/tools/devserver/tvar-devserver" \
  "$root/assets/data"

cat >"$work/visit.txt" <<'SCENARIO'
wait-shown @UI/Portrait/Title timeout 2
tap @UI/Portrait/Title/Page0/ButtonGroup/Next
tap @UI/Portrait/Title/Page1/Enter
wait-screen 1 timeout 2
tap @UI/Portrait/Main/Help/Panel/Close
drag 290 1000 790 1000 0.2
wait 0.4
tap @UI/Portrait/Main/Lists/List1/Content/Card
wait-screen 3 timeout 1
wait-shown @UI/Portrait/View/Stage3D/Pivot/65A9_Stand_Prefab timeout 20
frames 60
quit
SCENARIO

for run in 1 2 3; do
  rm -f "$work/settings.txt"
  "$bin/app/tvar" --headless --draw-every-frame --scenario "$work/visit.txt" \
    --settings "$work/settings.txt" --content-url "$url" --frame-times "$work/times.txt" \
    >"$work/out.txt" 2>&1 || { cat "$work/out.txt"; fail "the run failed"; }
  # Preview frames (screen 3) past the screen's first: median and longest, in microseconds.
  awk '$2 == 3 { if (seen++) print $1 }' "$work/times.txt" | sort -n | awk -v run="$run" '
    { t[NR] = $1 }
    END {
      if (NR == 0) { print "run " run ": no preview frames"; exit 1 }
      median = (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2
      printf "run %d: %d preview frames, median %.1f ms, longest %.1f ms: longest / median %.2f\n",
             run, NR, median / 1000, t[NR] / 1000, t[NR] / median
    }' || fail "no preview frames were timed"
done
