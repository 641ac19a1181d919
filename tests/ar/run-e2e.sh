#!/usr/bin/env bash
# Runs an AR scenario of tvar headless against a real content server: the packages are built
# from the size table with tvar-pack, served by tvar-devserver on 127.0.0.1 at a free port,
# and tvar runs the scenario on a fresh settings file in a fresh folder (saved frames land
# there). The server stops when the run ends.
#   run-e2e.sh TVAR TVAR_PACK TVAR_DEVSERVER DATA_DIR SCENARIO [more tvar arguments...]
# With TVAR_E2E_FRAMES=DIR the frames the scenario saved are copied into DIR.
set -uo pipefail
tvar=$(realpath "$1") pack=$(realpath "$2") devserver=$(realpath "$3") data=$(realpath "$4")
scenario=$(realpath "$5")
shift 5
# shellcheck source=../e2e/content-server.sh
. "$(dirname "$0")/../e2e/content-server.sh"
begin_e2e_work tvar-e2e-ar

start_content_server "$pack" "$devserver" "$data" --reports "$work/reports.jsonl"

cd "$work" || exit 1
"$tvar" --headless --scenario "$scenario" --settings "$work/settings.txt" \
  --content-url "$url" --stats-url "$url/share/upload" "$@" >"$work/out.txt" 2>&1
code=$?
cat "$work/out.txt"
# TVAR_E2E_FRAMES=DIR keeps the saved frames for looking at them.
if [ -n "${TVAR_E2E_FRAMES:-}" ]; then
  mkdir -p "$TVAR_E2E_FRAMES" && find "$work" -maxdepth 1 -name '*.png' -exec cp {} "$TVAR_E2E_FRAMES" \;
fi
[ "$code" -eq 0 ] || fail "the scenario ended with exit code $code"
