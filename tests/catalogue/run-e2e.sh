#!/usr/bin/env bash
# Runs a catalogue scenario of tvar headless on a fresh settings file in a fresh folder (saved
# frames land there too), and checks what a scenario cannot check itself.
#   run-e2e.sh TVAR SCENARIO [quits] [frames-differ A B ...] [frames-equal A B ...]
# quits: the scenario's last line must end the app. The same script with one more line must
#   then fail on that line with "the app quit before this line".
# frames-differ / frames-equal A B: the saved frames A and B differ / are the same bytes (only
#   when the run could draw; a build or machine without a renderer saves none).
set -uo pipefail
tvar=$(realpath "$1") scenario=$(realpath "$2")
shift 2
work=$(mktemp -d "${TMPDIR:-/tmp}/tvar-e2e-catalogue.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cd "$work" || exit 1
"$tvar" --headless --scenario "$scenario" --settings "$work/settings.txt" >"$work/out.txt" 2>&1
code=$?
cat "$work/out.txt"
[ "$code" -eq 0 ] || fail "the scenario ended with exit code $code"

while [ $# -gt 0 ]; do
  case "$1" in
    quits)
      shift
      mkdir -p "$work/probe"
      cp "$scenario" "$work/probe/scenario.txt"
      echo "frames 1" >>"$work/probe/scenario.txt"
      (cd "$work/probe" && "$tvar" --headless --scenario "$work/probe/scenario.txt" \
          --settings "$work/probe/settings.txt" >"$work/probe/out.txt" 2>&1)
      probe=$?
      [ "$probe" -eq 1 ] || fail "with a line after the quit: exit code $probe, expected 1"
      grep -q "the app quit before this line" "$work/probe/out.txt" ||
        fail "the app did not quit on the scenario's last line"
      ;;
    frames-differ | frames-equal)
      what="$1" a="$2" b="$3"
      shift 3
      if [ ! -f "$a" ] || [ ! -f "$b" ]; then
        grep -q "save-frame: not supported\|cannot save the frame" "$work/out.txt" &&
          { echo "note: no frames saved in this run; $a and $b not compared"; continue; }
        fail "$a or $b was not saved"
      fi
      if [ "$what" = frames-differ ]; then
        cmp -s "$a" "$b" && fail "$a and $b are the same picture"
      else
        cmp -s "$a" "$b" || fail "$a and $b differ"
      fi
      ;;
    *) fail "unknown check $1" ;;
  esac
done
echo "ok"
