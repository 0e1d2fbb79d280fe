#!/usr/bin/env bash
# Tempo and key accuracy on synthesised songs of known tempo and key: the product's
# detectors (Queen Mary beat tracker with a line fit; Queen Mary key detector) next to
# the same tracker with a median beat interval, SoundTouch's BPMDetect and aubio.
#   bench/analysis/run-bench.sh [BUILD_DIR] [-v]
# Prints, per method, the share of songs within 4 % and within +-0.5 BPM of the true
# tempo, the worst error and the CPU seconds per minute of audio; and the share of keys
# named exactly. The 56 songs are 40 s long, at 70..180 BPM; tempi are folded into
# [MIN_BPM, MAX_BPM] = [60, 180] for every method.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=${1:-$top/build}
verbose=${2:-}
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target analysis_bench >/dev/null
songs=$(mktemp -d)
trap 'rm -rf "$songs"' EXIT
/usr/bin/python3 "$here/make_songs.py" "$songs" 40 >"$songs/manifest"
{
  "$build/bench/analysis/analysis_bench" 60 180 <"$songs/manifest"
  /usr/bin/python3 "$here/aubio_tempo.py" 60 180 <"$songs/manifest"
} | /usr/bin/python3 "$here/summarise.py" $verbose
