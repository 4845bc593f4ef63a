#!/usr/bin/env bash
# Installs what is missing, builds and starts korvane.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" -DKORVANE_BUILD_TESTS=OFF -DKORVANE_TEST_HOOK=OFF -DKORVANE_BUILD_BENCH=OFF
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "korvane needs a graphical session (DISPLAY is not set)." >&2
  exit 1
fi
exec "${KORVANE_BUILD_DIR:-$root/build}/korvane"
