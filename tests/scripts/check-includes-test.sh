#!/usr/bin/env bash
# scripts/check-includes on a small tree: every kind of include it must refuse is reported
# with its file and line, and what it allows passes.
#   check-includes-test.sh SCRIPT WORK_DIR
set -uo pipefail
script="$1" work="$2"
fail() { echo "FAIL: $*"; exit 1; }
rm -rf "$work" && mkdir -p "$work"/{platform,engine,data,share,app}
touch "$work/platform/Scene.h" "$work/engine/Log.h" "$work/data/csData.h" "$work/share/csUIShare.h"

cat > "$work/data/Good.cpp" <<'CPP'
#include "data/csData.h"
#include "share/csUIShare.h"
#include "platform/Scene.h"
  #  include <vector>
#include <cstdint>
// #include "engine/Log.h" in a comment is no include
CPP
cat > "$work/app/Wiring.cpp" <<'CPP'
#include "engine/Log.h"
CPP
out=$("$script" "$work" 2>&1) || fail "good tree refused: $out"

cat > "$work/share/Bad.cpp" <<'CPP'
#include "engine/Log.h"
#include <nlohmann/json.hpp>
#include <stdio.h>
#include "platform/../engine/Log.h"
#include "platform/Missing.h"
#include "csData.h"
#include "host/http/CurlHttpClient.h"
#include TVAR_HEADER
#include <vector>
CPP
out=$("$script" "$work" 2>&1) && fail "bad tree passed: $out"
for line in 1 2 3 4 5 6 7 8; do
  grep -q "^share/Bad.cpp:$line: includes" <<<"$out" || fail "line $line not reported: $out"
done
grep -q "share/Bad.cpp:9:" <<<"$out" && fail "a standard header was reported: $out"
grep -q "data/Good.cpp\|app/Wiring.cpp" <<<"$out" && fail "an allowed file was reported: $out"
grep -q "8 include(s) outside" <<<"$out" || fail "no count: $out"
echo "ok"
