#!/usr/bin/env bash
# Builds korvane for Windows on this Debian machine and packs
# build-windows/korvane-windows-x64.zip; with --test, also builds the tests
# and runs them under Wine.
#
# The first run fetches Debian's own source of Qt 6.4.2 and of libdeflate
# (the versions the Linux build uses) and cross-builds them with mingw-w64
# into a cache folder outside the repository, KORVANE_WINDOWS_CACHE
# (default ~/.cache/korvane-windows); later runs reuse it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cache=${KORVANE_WINDOWS_CACHE:-$HOME/.cache/korvane-windows}
build=${KORVANE_WINDOWS_BUILD_DIR:-$root/build-windows}
qt_version=6.4.2
kit=$cache/qt-$qt_version-mingw64
deflate=$cache/libdeflate-mingw64
jobs=$(nproc)
run_tests=no
[ "${1:-}" = --test ] && run_tests=yes

"$root/scripts/install-deps.sh" --windows

# --- Debian's sources, through a private apt configuration -------------------
# The system's own lists are left alone: a deb-src entry of our own, lists and
# downloads in the cache.
fetch_source() { # package
  local apt_dir=$cache/apt
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/archives/partial" "$apt_dir/sources.list.d" \
    "$cache/download"
  cat >"$apt_dir/sources.list.d/debian-src.sources" <<SOURCES
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
  local options=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$apt_dir/sources.list.d"
    -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir"
    -o APT::Sandbox::User=root)
  [ -n "$(ls "$apt_dir/lists" 2>/dev/null | grep -v partial)" ] || apt-get "${options[@]}" update -qq
  (cd "$cache/download" && apt-get "${options[@]}" source --download-only -qq "$1")
}

unpack() { # tarball folder
  rm -rf "$2.partial" && mkdir -p "$2.partial"
  tar -xf "$1" -C "$2.partial" --strip-components=1
  mv "$2.partial" "$2"
}

# --- the toolchain ---------------------------------------------------------
# The -posix compilers: std::thread needs the POSIX thread model. Libraries are
# searched for in the mingw sysroot and our own libdeflate only, never in the
# host's /usr/include.
toolchain=$cache/mingw64.cmake
cat >"$toolchain.new" <<'TOOLCHAIN'
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${CMAKE_CURRENT_LIST_DIR}/libdeflate-mingw64)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
TOOLCHAIN
cmp -s "$toolchain.new" "$toolchain" 2>/dev/null && rm "$toolchain.new" || mv "$toolchain.new" "$toolchain"

# --- libdeflate -------------------------------------------------------------
if [ ! -f "$deflate/lib/libdeflate.a" ]; then
  echo "== libdeflate for Windows"
  [ -d "$cache/src/libdeflate" ] || {
    fetch_source libdeflate
    unpack "$(ls "$cache"/download/libdeflate_*.orig.tar.* | head -n 1)" "$cache/src/libdeflate"
  }
  make -C "$cache/src/libdeflate" -s -j"$jobs" CC=x86_64-w64-mingw32-gcc-posix \
    AR=x86_64-w64-mingw32-ar libdeflatestatic.lib
  mkdir -p "$deflate/include" "$deflate/lib"
  cp "$cache/src/libdeflate/libdeflate.h" "$deflate/include/"
  cp "$cache/src/libdeflate/libdeflatestatic.lib" "$deflate/lib/libdeflate.a"
fi

# --- Qt ---------------------------------------------------------------------
if [ ! -f "$kit/lib/cmake/Qt6/Qt6Config.cmake" ]; then
  echo "== Qt $qt_version for Windows (about 25 minutes on 2 cores, once)"
  [ -d "$cache/src/qtbase" ] || {
    fetch_source qt6-base
    unpack "$(ls "$cache"/download/qt6-base_*.orig.tar.* | head -n 1)" "$cache/src/qtbase"
  }
  rm -rf "$cache/build-qtbase" && mkdir -p "$cache/build-qtbase"
  # Only what korvane and its tests use. Debian's source lacks wintab.h, so
  # no tablet events; the host's Qt provides moc, rcc and uic.
  (cd "$cache/build-qtbase" &&
    "$cache/src/qtbase/configure" -prefix "$kit" -xplatform win32-g++ \
      -device-option CROSS_COMPILE=x86_64-w64-mingw32- -qt-host-path /usr -release \
      -no-opengl -no-feature-vulkan -nomake examples -nomake tests \
      -qt-zlib -qt-libpng -qt-libjpeg -qt-freetype -qt-harfbuzz -qt-pcre -no-icu \
      -no-dbus -no-feature-sql -no-feature-printsupport -no-feature-tabletevent \
      -- -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DQT_HOST_PATH=/usr \
      -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake -DFEATURE_tabletevent=OFF >/dev/null &&
    cmake --build . --parallel "$jobs" &&
    cmake --install . >/dev/null)
  rm -rf "$cache/build-qtbase" # 1.4 GB of objects; the kit is what stays
fi

# --- korvane ------------------------------------------------------------------
# The kit's toolchain file loads ours from where the kit was built; naming
# ours here keeps the cache movable.
echo "== korvane for Windows"
tests=OFF
[ "$run_tests" = yes ] && tests=ON
"$kit/bin/qt-cmake" -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DQT_CHAINLOAD_TOOLCHAIN_FILE="$toolchain" \
  -DKORVANE_BUILD_TESTS=$tests -DKORVANE_TEST_HOOK=$tests -DKORVANE_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --parallel "$jobs"

# --- the zip ------------------------------------------------------------------
# app/CMakeLists.txt installs korvane.exe with everything it loads.
stage=$build/zip/korvane
rm -rf "$build/zip" && mkdir -p "$stage"
cmake --install "$build" --prefix "$stage" --strip >/dev/null
# Symbols no program links against: Debian's MinGW runtime alone carries
# 20 MB of debugging data.
find "$stage" -name '*.dll' -exec x86_64-w64-mingw32-strip --strip-unneeded {} +
(cd "$build/zip" && zip -qr ../korvane-windows-x64.zip korvane)
echo "Built $build/korvane-windows-x64.zip"

[ "$run_tests" = yes ] || exit 0

# --- the tests ----------------------------------------------------------------
# The unit and widget tests run under Wine, offscreen (tests/support/wine_run.sh);
# the end-to-end test drives korvane-inspectable.exe from the Linux side, in an
# X server of its own, so it is built by the Linux build (KORVANE_BUILD_DIR).
echo "== the tests built for Windows, under Wine"
(cd "$build" && ctest --output-on-failure -j"$jobs")
echo "== korvane.exe under Wine, driven from Linux"
linux_build=${KORVANE_BUILD_DIR:-$root/build}
cmake -S "$root" -B "$linux_build" -DKORVANE_BUILD_TESTS=ON -DKORVANE_TEST_HOOK=ON \
  -DKORVANE_WINDOWS_BUILD="$build" >/dev/null
cmake --build "$linux_build" --parallel "$jobs" --target test_e2e_windows
ctest --test-dir "$linux_build" -R '^test_e2e_windows$' --output-on-failure
