#!/usr/bin/env bash
# Runs a test program built for Windows under Wine: ctest's emulator in a
# Windows build made on Linux. The prefix (KORVANE_WINE_PREFIX) is made
# once, by whichever test comes first; the tests run offscreen and share it.
set -uo pipefail
prefix=${KORVANE_WINE_PREFIX:?KORVANE_WINE_PREFIX names the Wine prefix}
export WINEPREFIX=$prefix WINEDEBUG=-all WINEARCH=win64
# No installer dialogs for Wine's .NET and HTML engines, which no test needs.
export WINEDLLOVERRIDES="mscoree,mshtml="
# Wine keeps Linux's QT_ variables (QT_QPA_PLATFORM=offscreen above all)
# from Windows programs unless they come prefixed with WINE.
for name in $(compgen -e); do
  case $name in QT_*) export "WINE$name=${!name}" ;; esac
done
# As korvane's main() does on Windows: a thread that ran a JIT-compiled
# pattern can fault as it ends and hang the program's exit.
export WINEQT_ENABLE_REGEXP_JIT=0
mkdir -p "$(dirname "$prefix")"
(
  flock 9
  [ -f "$prefix/system.reg" ] || wineboot --init >/dev/null 2>&1 </dev/null
) 9>"$prefix.lock"
# Wine's own services, started by whichever program comes first, outlive
# it and keep its output open: ctest would wait for them. So the output
# goes through a file.
output=$(mktemp)
trap 'rm -f "$output"' EXIT
wine "$@" >"$output" 2>&1 </dev/null
status=$?
cat "$output"
exit $status
