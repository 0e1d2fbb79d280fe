#!/usr/bin/env bash
# CPU per second of audio at the preview settings (+2 semitones, tempo +5 %): the
# engine's HQ pipeline beside a bare Rubber Band loop, and its LQ tempo stream beside
# soundstretch, on the same generated 30 s song (bench/make-song.sh).
# Usage: bench/engine/run-bench.sh [build dir]   (default: build)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
"$top/tools/install-bench-packages.sh"
build=${1:-$top/build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
seconds=30
"$top/bench/make-song.sh" "$work/song.wav" $seconds
"$build/bench/engine/engine_bench" "$work/song.wav" 25
# soundstretch over the same song.
"$top/bench/peer-cpu.py" "lq: soundstretch -tempo=5 -pitch=2" "$work/out.wav" \
  soundstretch "$work/song.wav" "$work/out.wav" -tempo=5 -pitch=2
