#!/usr/bin/env bash
# Takes the README's screenshots: starts Tonalift with the demo song on a virtual
# display and a private audio server, works it with real clicks and keys and grabs
# the main window (without a song, and playing one semitone up), the practice strip,
# each dialog and a message box.
# Usage: docs/screenshots/take.sh [BUILD_DIR]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
"$top/tools/install-bench-packages.sh"
build=${1:-$top/build}
out=$top/docs/screenshots
source "$top/tools/audio-server.sh"
start_audio_server
export HOME=$XDG_RUNTIME_DIR/home XDG_CONFIG_HOME=$XDG_RUNTIME_DIR/config
mkdir -p "$HOME" "$XDG_CONFIG_HOME"
# A free display number, chosen by the server itself.
Xvfb -displayfd 3 -screen 0 1024x768x24 3>"$XDG_RUNTIME_DIR/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 50); do [[ -s $XDG_RUNTIME_DIR/display ]] && break; sleep 0.1; done
export DISPLAY=:$(cat "$XDG_RUNTIME_DIR/display")
cleanup() { kill "${app:-}" 2>/dev/null || true; kill "$xvfb" 2>/dev/null || true; stop_audio_server; }
trap cleanup EXIT
"$build/app/tonalift" >/dev/null 2>&1 &
app=$!

window_of() { xdotool search --sync --onlyvisible --name "$1" | head -n 1; }
grab() { import -window "$1" "$out/$2"; }
click_at() {  # x y relative to the window
  local win=$1 x=$2 y=$3
  eval "$(xdotool getwindowgeometry --shell "$win")"
  xdotool mousemove $((X + x)) $((Y + y)) click 1
  xdotool mousemove 0 0  # away, so that no control shows its look under the mouse
}
# The newest visible window captioned " Tonalift" other than the main window.
message_box() {
  local id
  for _ in $(seq 50); do
    id=$(xdotool search --onlyvisible --name '^ Tonalift$' | grep -vx "$main" | tail -n 1 || true)
    [[ -n $id ]] && { echo "$id"; return; }
    sleep 0.1
  done
  return 1
}

main=$(xdotool search --sync --onlyvisible --pid "$app" | head -n 1)
sleep 1
grab "$main" main-window-no-song.png

"$build/app/tonalift" "$top/resources/demo/demo-song.mp3" >/dev/null 2>&1  # handed to the running copy
sleep 7  # the song opens on the next tick, plays, and its tempo is detected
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

click_at "$main" 81 123   # HQ Preview
sleep 1
preview=$(window_of "Parameter for Tempo")
grab "$preview" preview-dialog.png
click_at "$preview" 267 87  # Close

click_at "$main" 219 45   # OPTIONS
sleep 1
options=$(window_of "Options")
grab "$options" options-dialog.png
click_at "$options" 300 48  # the HQ box: off
click_at "$options" 195 84  # Ok: the reload message
box=$(message_box)
sleep 0.5
grab "$box" message-box.png
xdotool key Return
click_at "$main" 219 45   # OPTIONS again: the HQ box back on
sleep 1
click_at "$options" 300 48
click_at "$options" 195 84
message_box >/dev/null
xdotool key Return

click_at "$main" 379 45   # ABOUT
sleep 1
about=$(window_of "about Tonalift")
grab "$about" about-dialog.png
echo "screenshots in $out"
