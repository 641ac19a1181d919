#!/usr/bin/env bash
# Malformed authored tables stop start-up with exit code 2 and one message naming the file, the
# line and the field; good tables print the catalogue and nothing else; a bad address stops
# start-up with exit code 2.
#   bad-data.sh TVAR ASSETS_DIR WORK_DIR
set -uo pipefail
tvar="$1" assets="$2" work="$3"
fail() { echo "FAIL: $*"; exit 1; }
rm -rf "$work" && mkdir -p "$work"

out=$("$tvar" --print-catalogue --settings "$work/s.txt" 2>"$work/good.err") || fail "good tables: exit $?"
case "$out" in '{'*'"models"'*'"texts"'*) ;; *) fail "good tables: no catalogue JSON";; esac
[ ! -s "$work/good.err" ] || fail "good tables: stderr is not empty: $(cat "$work/good.err")"

# case: file to corrupt, line (1-based) to replace, new line, text the message must contain
check() {
  local name="$1" file="$2" line="$3" text="$4" expect="$5"
  local dir="$work/$name"
  cp -r "$assets/data" "$dir"
  awk -v n="$line" -v t="$text" 'NR == n { print t; next } { print }' "$assets/data/$file" > "$dir/$file"
  local err
  err=$("$tvar" --print-catalogue --data "$dir" --settings "$work/s.txt" 2>&1 >/dev/null)
  local code=$?
  [ "$code" -eq 2 ] || fail "$name: exit $code, expected 2"
  grep -qF -- "$expect" <<<"$err" || fail "$name: message lacks '$expect': $err"
  [ "$(grep -cF -- "$expect" <<<"$err")" -eq 1 ] || fail "$name: the error is printed more than once: $err"
  echo "ok: $name"
}
check short_row size_table.csv 3 "2,QJ,QJ Kestra,1,short" "size_table.csv:3: "
check bad_integer size_table.csv 4 "3,QJ,QJ Kestra,1,x,55,12a4,250,780,1228,24.9,710,null,0,30" "size_table.csv:4: field 6"
check missing_language language_table.csv 5 "3,title.headline,Only English" "language_table.csv:5: "
# A text id that is not a row of the language table stops start-up before the first frame,
# naming the scene file, the object and the id, once.
dir="$work/short_language"
cp -r "$assets/data" "$dir"
head -n 58 "$assets/data/language_table.csv" > "$dir/language_table.csv"  # ids 0 to 56
for args in "--print-catalogue" "--headless --max-seconds 5"; do
  # shellcheck disable=SC2086
  err=$("$tvar" $args --data "$dir" --settings "$work/s.txt" 2>&1 >/dev/null)
  code=$?
  [ "$code" -eq 2 ] || fail "text id ($args): exit $code, expected 2"
  pattern='scenes/[A-Za-z/]+\.json: [^ ]+: csLocal\.iIndex: text id 57 is not a row of [^ ]*language_table\.csv \(57 text rows\)'
  [ "$(grep -cE "$pattern" <<<"$err")" -ge 1 ] || fail "text id ($args): no message naming it: $err"
  [ "$(grep -cF "settings:" <<<"$err")" -eq 0 ] || [ "$args" != "--print-catalogue" ] ||
    fail "text id: --print-catalogue reads settings: $err"
  # The message names files under the work folder, whose path may hold any word: left out.
  grep -q "frame" <<<"${err//"$work"/}" && fail "text id ($args): frames ran: $err"
done
echo "ok: text id"

# A bad address stops start-up before anything runs, naming the option.
err=$("$tvar" --headless --max-seconds 1 --stats-url not-a-url --settings "$work/s.txt" 2>&1 >/dev/null)
code=$?
[ "$code" -eq 2 ] || fail "bad address: exit $code, expected 2"
grep -qF -- "--stats-url must be an http:// or https:// address" <<<"$err" || fail "bad address: $err"
echo "ok: bad address"
echo "5 passed, 0 failed"
