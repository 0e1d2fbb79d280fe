#!/usr/bin/env bash
# Regenerates the seed corpora in fuzz/corpus: short songs in the formats the
# program meets (sox, lame), settings stores and version blocks. Usage:
#   fuzz/make-corpus.sh BUILD_DIR   (a build holding app/tonalift, for its version block)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: make-corpus.sh BUILD_DIR}
out=$here/corpus
rm -rf "$out"
mkdir -p "$out"/{wav,mp3,settings,version,instance}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# WAV: 5 ms tones in every layout the decoders and the HQ checks distinguish.
tone() { sox -n -r "$1" -c "$2" "$3" "$4" synth 0.005 sine 440 vol 0.5; }
tone 44100 2 -b16 "$out/wav/stereo-44k-16.wav"
tone 48000 2 -b24 "$out/wav/stereo-48k-24.wav"
tone 96000 2 -efloat "$out/wav/stereo-96k-float.wav"
tone 22050 1 -b8 "$out/wav/mono-22k-8.wav"
tone 44100 6 -b16 "$out/wav/six-44k-16.wav"
sox -n -r 8000 -c 1 -e u-law "$out/wav/mono-8k-ulaw.wav" synth 0.05 sine 440
sox -n -r 8000 -c 1 -e ima-adpcm "$out/wav/mono-8k-adpcm.wav" synth 0.05 sine 440
sox -n -r 44100 -c 2 -b32 -e signed "$tmp/wide.wav" synth 0.01 sine 440
cp "$tmp/wide.wav" "$out/wav/stereo-44k-32.wav"
# WAVE_FORMAT_EXTENSIBLE header.
sox -n -r 44100 -c 2 -b16 -t wavpcm "$tmp/plain.wav" synth 0.01 sine 440
sox "$tmp/plain.wav" -t wav -e signed -b 24 "$out/wav/stereo-44k-24-extensible.wav"

# MP3: a few frames each, CBR, VBR with a Xing/LAME tag, MPEG-2 mono, ID3v2 tagged.
sox -n -r 44100 -c 2 -b16 "$tmp/s44.wav" synth 0.1 sine 440
sox -n -r 22050 -c 1 -b16 "$tmp/m22.wav" synth 0.1 sine 440
lame --quiet -b 32 "$tmp/s44.wav" "$out/mp3/stereo-44k-cbr.mp3"
lame --quiet -V 9 "$tmp/s44.wav" "$out/mp3/stereo-44k-vbr.mp3"
lame --quiet -b 8 "$tmp/m22.wav" "$out/mp3/mono-22k-mpeg2.mp3"
lame --quiet -b 32 --tt Title --ta Artist --add-id3v2 "$tmp/s44.wav" "$out/mp3/stereo-44k-id3.mp3"
lame --quiet -b 32 -t "$tmp/s44.wav" "$out/mp3/stereo-44k-notag.mp3"

# Settings stores.
printf 'Tonalift Registry Version 1\n[HKEY_CURRENT_USER\\SOFTWARE\\Corvane\\Tonalift]\n"AudioDeviceName"="TestSink"\n"DiracToUse"=dword:00000001\n"DiracLambda"=dword:00000003\n"SourcePath"="/home/me/music/"\n' \
  >"$out/settings/program.reg"
printf 'Tonalift Registry Version 1\n; a comment\n[HKEY_CURRENT_USER\\SOFTWARE]\n[HKEY_CURRENT_USER\\SOFTWARE\\Corvane\\Tonalift]\n"SourcePath"="C:\\\\a \\"b\\"\\r\\n\\t"\n"DiracQuality"=dword:ffffffff\n[HKEY_LOCAL_MACHINE\\X]\n' \
  >"$out/settings/escapes.reg"
printf 'Tonalift Registry Version 1\n' >"$out/settings/empty.reg"

# Version blocks: the program's own, alone and inside its executable's section.
objcopy -O binary --only-section=.tonalift_version "$build/app/tonalift" "$out/version/program.bin"
head -c 64 /dev/zero | cat - "$out/version/program.bin" >"$out/version/offset.bin"
# Single-instance messages; the first byte sets the size of the pieces they arrive in.
printf '\x05/home/me/Music/Song one.mp3\r\n--flag\r\n\x00' >"$out/instance/two-parameters.bin"
printf '\x01\x00' >"$out/instance/none.bin"
printf '\x10/m\xc3\xbcsik/\xe2\x99\xaa.wav\r\n\x00tail' >"$out/instance/utf8-and-tail.bin"
ls -l "$out"/*
