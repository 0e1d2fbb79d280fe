#!/usr/bin/env bash
# Takes the README's screenshots: starts Tonalift with the demo song on a virtual
# display and a private audio server, opens its dialogs and the practice strip with
# real clicks and keys and grabs each window. Usage: docs/screenshots/take.sh [BUILD_DIR]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build}
out=$top/docs/screenshots
source "$top/tools/audio-server.sh"
start_audio_server
export HOME=$XDG_RUNTIME_DIR/home XDG_CONFIG_HOME=$XDG_RUNTIME_DIR/config
mkdir -p "$HOME" "$XDG_CONFIG_HOME"
export DISPLAY=:93
Xvfb $DISPLAY -screen 0 1024x768x24 >/dev/null 2>&1 &
xvfb=$!
cleanup() { kill "${app:-}" 2>/dev/null || true; kill "$xvfb" 2>/dev/null || true; stop_audio_server; }
trap cleanup EXIT
sleep 1
"$build/app/tonalift" "$top/resources/demo/demo-song.mp3" >/dev/null 2>&1 &
app=$!
sleep 7  # the song opens on the first tick, plays, and its tempo is detected

window_of() { xdotool search --sync --onlyvisible --name "$1" | head -n 1; }
grab() { import -window "$1" "$out/$2"; }
click_at() {  # window-relative x y of the main window
  local win=$1 x=$2 y=$3
  eval "$(xdotool getwindowgeometry --shell "$win")"
  xdotool mousemove $((X + x)) $((Y + y)) click 1
}

main=$(xdotool search --sync --onlyvisible --pid "$app" | head -n 1)
click_at "$main" 313 109  # transpose up
sleep 1
grab "$main" main-window.png
# The practice strip: unfolded, two markers, a passage marked and looping.
click_at "$main" 491 136  # the strip's toggle
sleep 1
click_at "$main" 310 230  # on in the song
xdotool key m type Chorus
xdotool key Return
click_at "$main" 140 230
xdotool key m type Verse
xdotool key Return
eval "$(xdotool getwindowgeometry --shell "$main")"
xdotool mousemove $((X + 110)) $((Y + 230)) mousedown 1 mousemove $((X + 200)) $((Y + 230)) \
  mousemove $((X + 270)) $((Y + 230)) mouseup 1
xdotool key l
sleep 1
grab "$main" practice-strip.png
click_at "$main" 491 136  # folded again
sleep 1
click_at "$main" 219 45   # OPTIONS
sleep 1
options=$(window_of "Options")
grab "$options" options-dialog.png
xdotool windowunmap "$options" || true
click_at "$main" 379 45   # ABOUT
sleep 1
about=$(window_of "about Tonalift")
grab "$about" about-dialog.png
echo "screenshots in $out"
