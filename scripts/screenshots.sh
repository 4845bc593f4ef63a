#!/usr/bin/env bash
# Takes the README's screenshots in a private X server: the main window with
# items in its slots, the viewer with a selection, the thumbnail window.
# Needs a build with tests (for the clipboard owner helper):
#   ./scripts/build.sh && ./scripts/screenshots.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KORVANE_BUILD_DIR:-$root/build}
out=$root/docs/screenshots
owner=$build/tests/helpers/korvane_test_owner
mkdir -p "$out"

work=$(mktemp -d)
chmod 700 "$work"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
read -r number <"$work/display"
# Cells kept on disk and settings stay in the private folder, never the user's.
export DISPLAY=:$number XDG_RUNTIME_DIR=$work XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config \
  QT_QPA_PLATFORM=xcb DBUS_SESSION_BUS_ADDRESS=disabled:

# korvane with its inspection hook: one command in, one JSON line out.
mkfifo "$work/in" "$work/out"
KORVANE_TEST_INSPECT=1 "$build/korvane-inspectable" <"$work/in" >"$work/out" 2>/dev/null &
pids+=($!)
exec 4>"$work/in" 5<"$work/out"
ask() {
  echo "$1" >&4
  read -r reply <&5
  echo "$reply"
}

offer() { # the test owner's arguments; returns once it owns the clipboard
  "$owner" "$@" >"$work/owner" &
  pids+=($!)
  until grep -q ready "$work/owner"; do sleep 0.1; done
  sleep 1 # one tick of the monitor
}
click() { xdotool mousemove "$1" "$2" click 1; sleep 0.3; }

ask state >/dev/null
offer --text "夕焼けの写真" --gradient 240x160
click 11 113 # 1>
offer --text "会議は15時から 第2会議室"
click 33 113 # 2>
offer --gradient 180x120
click 55 113 # 3>
offer --text "クリップボードのテキスト" --gradient 100x80
ask "grab cont $out/main-window.png"

xdotool mousemove 105 78 click --repeat 2 --delay 80 1 # data1's picture in the viewer
sleep 0.5
click 253 9 # turned right and back: the undo button shows enabled
click 275 9
xdotool mousemove 40 50 mousedown 1 mousemove 120 100 mousemove 170 140 mouseup 1 mousemove 171 141
sleep 0.3
ask "grab dorp $out/viewer.png"

xdotool search --name "コルバーンメタル改" windowraise
xdotool mousemove 87 60 click 3 # the pop-up menu of the main window
sleep 0.5
xdotool key Down Return # サムネイル
sleep 0.5
ask "grab sdorp $out/thumbnails.png"
ask close >/dev/null
