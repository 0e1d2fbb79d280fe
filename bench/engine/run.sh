#!/usr/bin/env bash
# CPU per second of audio at the preview settings (+2 semitones, tempo +5 %): the
# engine's HQ pipeline beside a bare Rubber Band loop, and its LQ tempo stream beside
# soundstretch, on the same generated 30 s song (chords over drums).
# Usage: bench/engine/run.sh [build dir]   (default: build)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
seconds=30
/usr/bin/python3 - "$work/song.wav" $seconds <<'PY'
import sys, wave, numpy as np
path, secs, rate = sys.argv[1], float(sys.argv[2]), 44100
t = np.arange(int(secs * rate)) / rate
rng = np.random.default_rng(1)
beat = 0.5
x = np.zeros_like(t)
for f in (220.0, 261.63, 329.63, 392.0):
    x += 0.08 * np.sin(2 * np.pi * f * t)
ph = np.mod(t, beat)
x += 0.6 * np.exp(-ph * 30) * np.sin(2 * np.pi * 55 * ph)
x += 0.15 * np.exp(-np.mod(t, beat / 2) * 120) * rng.uniform(-1, 1, t.size)
left, right = x, np.roll(x, 441)
pcm = (np.clip(np.stack([left, right], 1), -1, 1) * 32767).astype('<i2')
with wave.open(path, 'wb') as w:
    w.setnchannels(2); w.setsampwidth(2); w.setframerate(rate); w.writeframes(pcm.tobytes())
PY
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
