#!/usr/bin/env bash
# The benches' song: a chord pad, a plucked line and noise bursts on the beat (tonal and
# percussive material), 44,100 Hz stereo 16-bit WAV, made with sox.
#   bench/make-song.sh OUT.wav SECONDS
set -euo pipefail
out=$1
seconds=$2
parts=$(mktemp -d)
trap 'rm -rf "$parts"' EXIT
beats=$(awk -v s="$seconds" 'BEGIN { print int(s * 2 + 0.999) - 1 }')
sox -n -r 44100 -c 2 -b 16 "$parts/pad.wav" synth "$seconds" sine 220 sine 261.63 sine 329.63 remix 1,2 3,2 gain -12
sox -n -r 44100 -c 2 -b 16 "$parts/line.wav" synth 0.25 pluck A3 synth 0.25 pluck E4 pad 0 0.25 repeat "$beats" gain -6
sox -n -r 44100 -c 2 -b 16 "$parts/hits.wav" synth 0.02 whitenoise pad 0 0.48 repeat "$beats" gain -10
sox -m "$parts/pad.wav" "$parts/line.wav" "$parts/hits.wav" -b 16 "$out" trim 0 "$seconds"
