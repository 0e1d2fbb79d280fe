#!/usr/bin/env bash
# CPU of the time-stretch pair fed from memory, from WAV and MP3 decode channels and
# from memory with Qt event processing between blocks; which library under the
# decode channels leaves the upper vector state in use.
# Usage: bench/avx/run-bench.sh [build dir] [seconds]   (defaults: build, 30)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
"$top/tools/install-bench-packages.sh"
build=${1:-$top/build}
seconds=${2:-30}
cmake --build "$build" --target avx_bench >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR=$work
# 30 s of the benches' song, 44,100 Hz stereo 16-bit, and the same as a 192 kbit/s MP3.
"$top/bench/make-song.sh" "$work/song.wav" 30
lame --quiet -b 192 "$work/song.wav" "$work/song.mp3"
"$build/bench/avx/avx_bench" "$work/song.wav" "$work/song.mp3" "$seconds"
echo "peer: rubberband CLI, same options (-3 -R --no-threads), same WAV, +2 semitones, tempo +5 %:"
"$top/bench/peer-cpu.py" rubberband "$work/out.wav" \
  rubberband -q -3 -R --no-threads -p 2 -T 1.05 "$work/song.wav" "$work/out.wav"
