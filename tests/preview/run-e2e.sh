#!/usr/bin/env bash
# The preview end to end over loopback: tvar-pack builds the packages from the shipped data,
# tvar-devserver serves them on 127.0.0.1 (an ephemeral port), and tvar runs two scenarios
# headless: a visit with a real download (and the same model again from the cache: the server
# sees one request for it), then a visit after the server was stopped.
#   run-e2e.sh TVAR TVAR_PACK TVAR_DEVSERVER DATA_DIR VISIT_SCENARIO OFFLINE_SCENARIO
set -uo pipefail
tvar=$(realpath "$1") pack=$(realpath "$2") devserver=$(realpath "$3") data=$(realpath "$4")
visit=$(realpath "$5") offline=$(realpath "$6")
# shellcheck source=../e2e/content-server.sh
. "$(dirname "$0")/../e2e/content-server.sh"
begin_e2e_work tvar-e2e-preview

start_content_server "$pack" "$devserver" "$data"

cd "$work" || exit 1
"$tvar" --headless --scenario "$visit" --settings "$work/visit-settings.txt" \
    --content-url "$url" >"$work/visit.txt" 2>&1
code=$?
cat "$work/visit.txt"
[ "$code" -eq 0 ] || fail "the visit ended with exit code $code"
requests=$(grep -c "/Android/a9" "$work/server.txt")
[ "$requests" -eq 1 ] || { cat "$work/server.txt"; fail "$requests requests for a9, expected 1"; }
if [ -f preview_model.png ] && [ -f preview_turned.png ]; then
  cmp -s preview_model.png preview_turned.png && fail "the turn changed nothing on the screen"
  cmp -s preview_model.png preview_download.png && fail "the model looks like the overlay"
else
  grep -q "save-frame: not supported\|cannot save the frame" "$work/visit.txt" ||
    fail "the frames were not saved"
fi

stop_content_server
"$tvar" --headless --scenario "$offline" --settings "$work/offline-settings.txt" \
    --content-url "$url" >"$work/offline.txt" 2>&1
code=$?
cat "$work/offline.txt"
[ "$code" -eq 0 ] || fail "the visit without a server ended with exit code $code"
echo "ok"
