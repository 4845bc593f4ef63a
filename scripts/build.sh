#!/usr/bin/env bash
# Configures and builds korvane in build/ (extra arguments go to CMake).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KORVANE_BUILD_DIR:-$root/build}
launcher=()
if command -v ccache >/dev/null; then
  # A rebuild of unchanged sources, in this checkout or a fresh clone of it
  # elsewhere, takes its objects from the cache: paths are hashed relative to
  # the checkout, so two clones share their entries. The price: a debugger
  # may show the first clone's folder for a cached object.
  export CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=true
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "$@" >/dev/null
cmake --build "$build" -j"$(nproc)"
