#!/usr/bin/env bash
# fmhost.exe and the shipping plug-in with no X display: no window can be
# made, the functions that need one say what is missing, nothing crashes.
#   run.sh WINE_RUN FMHOST SCRIPT EXPECTED OUT
set -euo pipefail
wine_run=$1 fmhost=$2 script=$3 expected=$4 out=$5
# Output to a file: Wine's helpers may keep a pipe open.
env -u DISPLAY "$wine_run" "$fmhost" "Z:$script" >"$out" 2>"$out.err" </dev/null
diff -u "$expected" "$out"
