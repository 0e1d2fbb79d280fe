#!/usr/bin/env bash
# CPU per second of audio at the preview settings (+2 semitones, tempo +5 %): the
# engine's HQ pipeline beside a bare Rubber Band loop, and its LQ tempo stream beside
# soundstretch, on the same generated 30 s song (bench/make-song.sh).
# Usage: bench/engine/run-bench.sh [build dir]   (default: build)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
seconds=30
"$top/bench/make-song.sh" "$work/song.wav" $seconds
"$build/bench/engine/engine_bench" "$work/song.wav" 25
# soundstretch over the same song: user + system CPU of the whole run (it also reads
# and writes the files, so it is charged a little more than the stretch alone).
/usr/bin/python3 - "$work/song.wav" "$work/out.wav" <<'PY'
import resource, subprocess, sys, wave
subprocess.run(["soundstretch", sys.argv[1], sys.argv[2], "-tempo=5", "-pitch=2"],
               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
use = resource.getrusage(resource.RUSAGE_CHILDREN)
cpu = use.ru_utime + use.ru_stime
with wave.open(sys.argv[2]) as w:
    secs = w.getnframes() / w.getframerate()
print(f"{'lq: soundstretch -tempo=5 -pitch=2':44s} {cpu/secs:7.4f} CPU s per s of audio ({100*cpu/secs:5.1f} % of one core)")
PY
