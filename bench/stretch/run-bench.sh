#!/usr/bin/env bash
# Time-stretch speed at the real-time engine's settings (+2 semitones, tempo +5 %,
# i.e. time factor 1/1.05) on a 30 s stereo 44.1 kHz file:
#   - our layer (two preview instances, 1,280-frame blocks) and a bare Rubber Band
#     loop with the same options: CPU seconds per second of stereo audio;
#   - the rubberband command-line tool at the options the layer maps to (R3,
#     real-time mode, standard window, HighSpeed pitch: -3 -R), and R3 offline (-3);
#   every figure is the best of three runs;
#   - offline rendering through the layer for qualities 300..303.
#   bench/stretch/run-bench.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
"$top/tools/install-bench-packages.sh"
build=${1:-$top/build}
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target stretch_bench >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
seconds=30
"$top/bench/make-song.sh" "$work/song.wav" $seconds
song="$work/song.wav"

cli() {  # CPU seconds per second of audio, best of three rubberband runs
  for run in 1 2 3; do
    /usr/bin/time -f "%U %S" -o "$work/time" rubberband -q "$@" -p 2 -T 1.05 "$song" "$work/out.wav" >/dev/null 2>&1
    awk -v s=$seconds '{ print ($1 + $2) / (s / 1.05) }' "$work/time"
  done | sort -g | head -1 | awk '{ printf "%.4f", $1 }'
}

echo "Real time, +2 semitones, tempo x1.05, stereo $seconds s"
"$build/bench/stretch/stretch_bench" realtime "$song" 2 1.05
echo "rubberband -3 -R (CLI)  $(cli -3 -R) CPU s per s of stereo   (includes file I/O)"
echo
echo "Offline render, same settings"
"$build/bench/stretch/stretch_bench" offline "$song" 2 1.05
echo "rubberband -3 -R (CLI)  $(awk -v c="$(cli -3 -R)" 'BEGIN { printf "%.1f", 1 / c }') s of stereo audio per CPU s"
echo "rubberband -3    (CLI)  $(awk -v c="$(cli -3)" 'BEGIN { printf "%.1f", 1 / c }') s of stereo audio per CPU s   (offline mode)"
