#!/usr/bin/env bash
# Installs the Debian packages korvane needs to build, run and test, and only
# those that are missing: a second run installs nothing. With --windows, also
# what the Windows build and its tests under Wine need (scripts/windows.sh).
set -euo pipefail

packages=(
  g++ cmake make pkgconf            # build tools
  ccache                            # builds: unchanged sources are not compiled again
  qt6-base-dev qt6-base-dev-tools libgl-dev  # Qt 6 Widgets
  fonts-noto-cjk                    # a Japanese font for the interface
  qt6-translations-l10n             # Qt's own dialogs and message boxes in Japanese
  qt6-image-formats-plugins         # the viewer saves pictures as WebP
  libxcb1-dev libxcb-xfixes0-dev libx11-dev  # the X clipboard: own connections, change notices, libX11's COMPOUND_TEXT converter
  libwayland-dev libwayland-bin qt6-wayland sway wl-clipboard grim foot  # the Wayland clipboard: data-control client, Qt on Wayland; tests: headless compositor, foreign clients, screenshots, a focused window
  libdeflate-dev                    # fast PNG encoding
  libpng-dev                        # tests: a second PNG decoder besides Qt's
  libbenchmark-dev                  # benchmarks
  xvfb xclip xdotool                # end-to-end tests: X server, foreign clients
  dbus-daemon at-spi2-core python3-pyatspi  # the accessibility test: a private session bus, the accessibility bus and registry, a screen reader's view of the windows
  desktop-file-utils appstream      # install tests: validate the desktop entry and metainfo
  dpkg-dev file                     # the Debian package: dependencies from the linked libraries
)

# --windows: what scripts/windows.sh needs besides, to cross-build Qt, libdeflate
# and korvane for Windows and run them under Wine.
if [ "${1:-}" = --windows ]; then
  packages+=(
    g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64  # the compilers, windres
    ninja-build xz-utils debian-archive-keyring  # Qt's build; Debian's sources, checked
    perl python3                    # Qt's configure
    zip unzip                       # the zip; tests unpack it
    wine wine64                     # tests: korvane.exe and the Windows tests
    locales                         # tests: a Japanese locale for Wine (localedef)
  )
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  sudo=(sudo)
fi
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
