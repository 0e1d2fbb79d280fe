#!/usr/bin/env bash
# Makes the demo songs in this folder; the same files every run (fixed seeds).
#
#   demo-song.mp3          120 BPM, A minor, 30.0 s: drums, bass, electric-piano chords
#                          (i VI III VII | i iv V i) and a melody, stereo 44100 Hz,
#                          MP3 CBR 128 kbit/s with the LAME tag (exact length on decoding).
#   demo-short-mono48k.wav 120 BPM, A minor, 5.0 s: a melody alone, mono 48000 Hz 16-bit.
#
# Needs /usr/bin/python3 with numpy, and lame.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/../../tools/install-bench-packages.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 "$here/song_synth.py" --bpm 120 --key "A minor" --seconds 28 --tail 2 \
  --channels 2 --rate 44100 --seed 20 --out "$work/demo-song.wav"
lame --quiet --cbr -b 128 -q 2 --tt "Demo Song" --ta "Tonalift" "$work/demo-song.wav" \
  "$here/demo-song.mp3"

/usr/bin/python3 "$here/song_synth.py" --parts melody --bpm 120 --key "A minor" --seconds 5 \
  --channels 1 --rate 48000 --seed 21 --out "$here/demo-short-mono48k.wav"
