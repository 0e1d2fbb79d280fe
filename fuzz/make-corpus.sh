#!/usr/bin/env bash
# Regenerates the seed corpora in fuzz/corpus: short songs in the formats the
# program meets (sox, lame, flac, opusenc, ffmpeg), settings stores and version blocks. Usage:
#   fuzz/make-corpus.sh BUILD_DIR   (a build holding app/tonalift, for its version block)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: make-corpus.sh BUILD_DIR}
out=$here/corpus
rm -rf "$out"
mkdir -p "$out"/{wav,mp3,container,xiph,settings,version,instance}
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
# Writes 4 raw bytes (escapes such as '\x00\x00\xc0\x7f') into FILE at OFFSET.
poke() { printf "$3" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none; }
# Float samples that are not numbers or far beyond full scale: NaN, infinity, 1e8.
sox -n -r 44100 -c 1 -b 32 -e float "$out/wav/mono-44k-float-damaged.wav" synth 0.005 sine 440 vol 0.5
at=$(($(grep -abo data "$out/wav/mono-44k-float-damaged.wav" | head -1 | cut -d: -f1) + 8))
poke "$out/wav/mono-44k-float-damaged.wav" $((at + 40)) '\x00\x00\xc0\x7f'
poke "$out/wav/mono-44k-float-damaged.wav" $((at + 80)) '\x00\x00\x80\x7f'
poke "$out/wav/mono-44k-float-damaged.wav" $((at + 120)) '\x20\xbc\xbe\x4c'
# A header with an empty data chunk: a song without audio.
head -c 44 "$out/wav/stereo-44k-16.wav" >"$out/wav/header-only.wav"
poke "$out/wav/header-only.wav" 4 '\x24\x00\x00\x00'
poke "$out/wav/header-only.wav" 40 '\x00\x00\x00\x00'

# MP3: a few frames each, CBR, VBR with a Xing/LAME tag, MPEG-2 mono, ID3v2 tagged.
sox -n -r 44100 -c 2 -b16 "$tmp/s44.wav" synth 0.1 sine 440
sox -n -r 22050 -c 1 -b16 "$tmp/m22.wav" synth 0.1 sine 440
lame --quiet -b 32 "$tmp/s44.wav" "$out/mp3/stereo-44k-cbr.mp3"
lame --quiet -V 9 "$tmp/s44.wav" "$out/mp3/stereo-44k-vbr.mp3"
lame --quiet -b 8 "$tmp/m22.wav" "$out/mp3/mono-22k-mpeg2.mp3"
lame --quiet -b 32 --tt Title --ta Artist --add-id3v2 "$tmp/s44.wav" "$out/mp3/stereo-44k-id3.mp3"
lame --quiet -b 32 -t "$tmp/s44.wav" "$out/mp3/stereo-44k-notag.mp3"
# Songs joined without re-encoding: 44.1 kHz stereo, 22.05 kHz mono, 48 kHz stereo.
sox -n -r 48000 -c 2 -b16 "$tmp/s48.wav" synth 0.1 sine 440
lame --quiet -b 32 "$tmp/m22.wav" "$tmp/m22.mp3"
lame --quiet -b 32 "$tmp/s48.wav" "$tmp/s48.mp3"
cat "$out/mp3/stereo-44k-cbr.mp3" "$tmp/m22.mp3" "$tmp/s48.mp3" >"$out/mp3/joined-44k-22k-48k.mp3"

# MP4 and Matroska families: 0.1 s of sound, with a tiny picture for the videos.
sox -n -r 48000 -c 2 -b16 "$tmp/s48.wav" synth 0.1 sine 440
ff() { ffmpeg -nostdin -v error -y "$@"; }
video=(-f lavfi -i testsrc=size=16x16:rate=5)
ff -i "$tmp/s44.wav" -c:a aac -b:a 32k "$out/container/aac.m4a"
ff -i "$tmp/s44.wav" -c:a alac "$out/container/alac.m4a"
ff -i "$tmp/m22.wav" -c:a aac -b:a 16k -movflags +faststart "$out/container/aac-mono-faststart.m4a"
ff "${video[@]}" -i "$tmp/s44.wav" -shortest -c:v mpeg4 -c:a aac -b:a 32k "$out/container/video-aac.mp4"
ff "${video[@]}" -i "$tmp/s44.wav" -shortest -c:v mpeg4 -c:a aac -b:a 32k "$out/container/video-aac.mov"
ff "${video[@]}" -i "$tmp/s44.wav" -shortest -c:v mpeg4 -c:a flac "$out/container/video-flac.mkv"
ff "${video[@]}" -i "$tmp/s48.wav" -shortest -c:v libvpx -c:a libopus -b:a 24k "$out/container/video-opus.webm"
ff -f lavfi -i testsrc=size=16x16:rate=5 -t 0.4 -c:v mpeg4 "$out/container/video-silent.mp4"

# FLAC, Ogg Vorbis and Opus.
flac -s -f "$tmp/s44.wav" -o "$out/xiph/stereo-44k.flac"
flac -s -f "$tmp/m22.wav" -o "$out/xiph/mono-22k.flac"
sox "$tmp/s44.wav" -C 0 "$out/xiph/stereo-44k.ogg"
opusenc --quiet --bitrate 24 "$tmp/s48.wav" "$out/xiph/stereo-48k.opus"
opusenc --quiet --bitrate 12 "$tmp/m22.wav" "$out/xiph/mono-22k.opus"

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
