#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: unit and widget tests
# on Qt's offscreen platform, end-to-end tests in their own Xvfb servers; then
# the whole suite again built with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KORVANE_BUILD_DIR:-$root/build}
jobs=$(nproc)
"$root/scripts/install-deps.sh"

KORVANE_BUILD_DIR=$build "$root/scripts/build.sh" -DKORVANE_BUILD_TESTS=ON -DKORVANE_TEST_HOOK=ON -DKORVANE_BUILD_BENCH=ON
(cd "$build" && ctest --output-on-failure -j"$jobs")

echo "== the same tests under AddressSanitizer and UndefinedBehaviorSanitizer =="
KORVANE_BUILD_DIR=$build-sanitize "$root/scripts/build.sh" -DCMAKE_BUILD_TYPE=Debug \
  -DKORVANE_SANITIZE=ON -DKORVANE_BUILD_TESTS=ON -DKORVANE_TEST_HOOK=ON -DKORVANE_BUILD_BENCH=OFF
# handle_abort: an assertion inside a library (libwayland's, say) shows
# where it was reached from, not only its message.
(cd "$build-sanitize" &&
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:handle_abort=1 \
  LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --output-on-failure -j"$jobs")
