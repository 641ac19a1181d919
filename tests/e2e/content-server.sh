# Sourced by the e2e scripts that run tvar against a real content server.
#
# begin_e2e_work NAME
#   makes `work`, a fresh temporary folder named after NAME, and sets an EXIT trap that stops
#   the server and removes the folder. `fail MESSAGE` prints the message and exits 1; a caller
#   that wants another wording defines its own after sourcing this file.
#
# start_content_server PACK DEVSERVER DATA [tvar-devserver options...]
#   builds the packages from the tables in DATA into $work/content with tvar-pack, starts
#   tvar-devserver on 127.0.0.1 at a free port (its output in $work/server.txt) and sets
#   `server` to its process id and `url` to its base address.
# stop_content_server
#   stops it (nothing when none runs); call it from the caller's EXIT trap too. Safe under
#   `set -e`.

begin_e2e_work() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX") || exit 1
  server=""
  trap 'stop_content_server; rm -rf "$work"' EXIT
}

fail() { echo "FAIL: $*"; exit 1; }

start_content_server() {
  local pack=$1 devserver=$2 data=$3
  shift 3
  "$pack" --data "$data" --out "$work/content" >"$work/pack.txt" 2>&1 ||
    { cat "$work/pack.txt"; fail "tvar-pack failed"; }
  "$devserver" --content "$work/content" --port 0 "$@" >"$work/server.txt" 2>&1 &
  server=$!
  url=""
  for _ in $(seq 1 200); do
    url=$(sed -n 's/^listening on \(http:[^ ]*\).*/\1/p' "$work/server.txt" | head -n 1)
    [ -n "$url" ] && return 0
    kill -0 "$server" 2>/dev/null || { cat "$work/server.txt"; fail "the content server ended"; }
    sleep 0.05
  done
  fail "the content server did not say where it listens"
}

stop_content_server() {
  if [ -n "${server:-}" ]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  server=""
}
