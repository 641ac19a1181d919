#!/usr/bin/env bash
# Runs one scenario of tvar headless.
#   run-scenario.sh TVAR SETTINGS_FILE fresh|keep SCENARIO [more tvar arguments...]
# fresh: the settings file is removed first (a first run on this device); keep: it is used as
# the run before it left it.
set -euo pipefail
tvar="$1" settings="$2" mode="$3" scenario="$4"
shift 4
mkdir -p "$(dirname "$settings")"
if [ "$mode" = fresh ]; then rm -f "$settings"; fi
exec "$tvar" --headless --scenario "$scenario" --settings "$settings" "$@"
