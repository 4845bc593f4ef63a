#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: unit and widget tests
# on Qt's offscreen platform, end-to-end tests in their own Xvfb servers.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KORVANE_BUILD_DIR:-$root/build}
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" -DKORVANE_BUILD_TESTS=ON -DKORVANE_BUILD_BENCH=ON
cd "$build"
ctest --output-on-failure -j"$(nproc)"
