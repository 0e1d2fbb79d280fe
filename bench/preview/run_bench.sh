#!/usr/bin/env bash
# Speed of the HQ preview render for each quality (seconds of audio per CPU second),
# next to the rubberband command-line tool on the same span of the same song with the
# settings the stretch layer maps that quality to.
#
# Usage: bench/preview/run_bench.sh [build-dir]   (default: build)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build}
cmake --build "$build" --target preview_bench >/dev/null
source "$top/tools/audio-server.sh"
start_audio_server
trap stop_audio_server EXIT
export HOME=$XDG_RUNTIME_DIR/home XDG_CONFIG_HOME=$XDG_RUNTIME_DIR/config
mkdir -p "$HOME" "$XDG_CONFIG_HOME"
work=$XDG_RUNTIME_DIR/bench
mkdir -p "$work"

# A minute of music-like material: a chord of three voices with vibrato, a bass line
# and noise hits on the beat, 44,100 Hz stereo, 16-bit.
/usr/bin/python3 - "$work/song.wav" <<'PY'
import sys, wave, numpy as np
rate, seconds = 44100, 60
t = np.arange(rate * seconds) / rate
chord = sum(0.12 * np.sin(2 * np.pi * f * t + 0.3 * np.sin(2 * np.pi * 5 * t)) for f in (261.63, 329.63, 392.0))
bass = 0.2 * np.sin(2 * np.pi * 65.41 * (1 + (t // 2 % 2) * 0.5) * t)
beat = np.exp(-((t % 0.5) * 40)) * np.random.default_rng(1).standard_normal(t.size) * 0.15
left, right = chord + bass + beat, chord * 0.8 + bass + beat * 1.2
pcm = (np.clip(np.stack([left, right], 1), -1, 1) * 32767).astype('<i2')
with wave.open(sys.argv[1], 'wb') as w:
    w.setnchannels(2); w.setsampwidth(2); w.setframerate(rate); w.writeframes(pcm.tobytes())
PY

echo "Tonalift HQ preview render (+2 semitones, lambda 203):"
"$build/bench/preview/preview_bench" "$work/song.wav" "$work/excerpt.wav" | tee "$work/ours.txt"

seconds=$(/usr/bin/python3 -c "import wave,sys; w=wave.open(sys.argv[1]); print(w.getnframes()/w.getframerate())" "$work/excerpt.wav")
echo
echo "rubberband CLI on the same ${seconds} s span (+2 semitones):"
# Each quality's options, as the stretch layer maps them (see platform/stretch).
while IFS='|' read -r quality options; do
  [[ -z $quality ]] && continue
  cpu=$( { /usr/bin/time -f '%U %S' rubberband -q -p 2 $options "$work/excerpt.wav" "$work/cli_$quality.wav" ; } 2>&1 | tail -1 | awk '{print $1 + $2}')
  theirs=$(awk -v s="$seconds" -v c="$cpu" 'BEGIN { printf "%.1f", s / c }')
  ours=$(awk -v q="$quality" '$2 == q":" { print $(NF-6) }' "$work/ours.txt")
  ratio=$(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%.2f", b / a }')
  printf 'quality %s: rubberband %s -> %s s of audio per CPU second; ours %s (CLI is %sx faster)\n' \
    "$quality" "$options" "$theirs" "$ours" "$ratio"
done <<'MAP'
300|-3 -R --no-threads
301|-3 -R --no-threads
302|-3 -R --no-threads
303|-3 -R --no-threads
MAP
