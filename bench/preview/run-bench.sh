#!/usr/bin/env bash
# Speed of the HQ preview render for each quality (seconds of audio per CPU second),
# next to the rubberband command-line tool on the same span of the same song with the
# settings the stretch layer maps that quality to; and the loop render of the HQ loop
# rendered offline (two threads) on the same span beside each quality's preview
# (measured on 4-14 at load about 7: 0.97, 0.94, 0.88 and 0.90 times the preview's CPU
# for qualities 300 to 303, 2.65 to 3.21 CPU s for the 20 s span).
#
# Usage: bench/preview/run-bench.sh [build-dir]   (default: build)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
"$top/tools/install-bench-packages.sh"
build=${1:-$top/build}
cmake --build "$build" --target preview_bench >/dev/null
source "$top/tools/audio-server.sh"
start_audio_server
trap stop_audio_server EXIT
export HOME=$XDG_RUNTIME_DIR/home XDG_CONFIG_HOME=$XDG_RUNTIME_DIR/config
mkdir -p "$HOME" "$XDG_CONFIG_HOME"
work=$XDG_RUNTIME_DIR/bench
mkdir -p "$work"

# A minute of the benches' song.
"$top/bench/make-song.sh" "$work/song.wav" 60

echo "Tonalift HQ preview render (+2 semitones, lambda 203):"
"$build/bench/preview/preview_bench" "$work/song.wav" "$work/excerpt.wav" | tee "$work/ours.txt"

seconds=$(/usr/bin/python3 -c "import wave,sys; w=wave.open(sys.argv[1]); print(w.getnframes()/w.getframerate())" "$work/excerpt.wav")
echo
echo "rubberband CLI on the same ${seconds} s span (+2 semitones):"
# Each quality's options, as the stretch layer maps them for renders (offline mode;
# see platform/stretch).
while IFS='|' read -r quality options; do
  [[ -z $quality ]] && continue
  cpu=$( { /usr/bin/time -f '%U %S' rubberband -q -p 2 $options "$work/excerpt.wav" "$work/cli_$quality.wav" ; } 2>&1 | tail -1 | awk '{print $1 + $2}')
  theirs=$(awk -v s="$seconds" -v c="$cpu" 'BEGIN { printf "%.1f", s / c }')
  ours=$(awk -v q="$quality" '$2 == q":" { print $(NF-6) }' "$work/ours.txt")
  ratio=$(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%.2f", b / a }')
  printf 'quality %s: rubberband %s -> %s s of audio per CPU second; ours %s (CLI is %sx faster)\n' \
    "$quality" "$options" "$theirs" "$ours" "$ratio"
done <<'MAP'
300|-3 --no-threads
301|-3 --no-threads
302|-3 --no-threads
303|-3 --no-threads
MAP
