#!/usr/bin/env bash
# Decoding speed of every song format through the audio layer next to ffmpeg's own
# decode of the same file (`ffmpeg -vn -map 0:a:0 -f null -`), on a generated 5-minute
# song, CPU seconds (user + system) of the whole program, best of three; "ratio" is
# ours over ffmpeg's (the target is at most 1.2). Then the speed-up of tonalift-render
# over several songs with --jobs, wall-clock seconds, best of two.
#   bench/formats/run-bench.sh [BUILD_DIR] [JOBS, default 4]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build}
jobs=${2:-4}
cmake --build "$build" --target audio_bench tonalift-render >/dev/null
bench=$build/bench/audio/audio_bench
render=$build/app/render/tonalift-render
if [ -d /dev/shm ] && [ -w /dev/shm ]; then work=$(mktemp -d -p /dev/shm); else work=$(mktemp -d); fi
trap 'rm -rf "$work"' EXIT

# Five minutes of the benches' song, so the encoders have work to do.
"$top/bench/make-song.sh" "$work/song.wav" 300
sox "$work/song.wav" -r 48000 "$work/song48.wav" 2>/dev/null
ff() { ffmpeg -nostdin -v error -y "$@"; }
video=(-f lavfi -i testsrc=size=64x48:rate=5)
flac -s -f "$work/song.wav" -o "$work/song.flac"
ff -i "$work/song.wav" -c:a libvorbis -q:a 6 "$work/song.ogg"
opusenc --quiet --bitrate 160 "$work/song48.wav" "$work/song.opus"
ff -i "$work/song.wav" -c:a aac -b:a 192k "$work/song.m4a"
ff -i "$work/song.wav" -c:a alac "$work/alac.m4a"
ff "${video[@]}" -i "$work/song.wav" -shortest -c:v libx264 -preset ultrafast -threads 1 -c:a aac -b:a 192k "$work/video.mp4"
ff "${video[@]}" -i "$work/song48.wav" -shortest -c:v libvpx -deadline realtime -cpu-used 8 -threads 1 \
  -c:a libopus -b:a 160k "$work/video.webm"
lame --quiet -b 192 "$work/song.wav" "$work/song.mp3"

cpu() {  # the best user + system CPU seconds of three runs of the command
  for run in 1 2 3; do
    TIMEFORMAT='%U %S'
    { time "$@" >/dev/null 2>&1; } 2>"$work/time"
    awk '{printf "%.3f\n", $1 + $2}' "$work/time"
  done | sort -g | head -1
}

printf '%-28s %10s %14s %8s\n' "5 min song" "ours" "ffmpeg" "ratio"
for file in song.flac song.ogg song.opus song.m4a alac.m4a video.mp4 video.webm song.mp3; do
  ours=$(cpu "$bench" decode "$work/$file")
  peer=$(cpu ffmpeg -nostdin -v error -threads 1 -i "$work/$file" -vn -map 0:a:0 -f null -)
  awk -v n="$file" -v a="$ours" -v b="$peer" 'BEGIN { printf "%-28s %8.2f s %12.2f s %8.2f\n", n, a, b, a / b }'
done

# Eight 30-second songs in four formats rendered to FLAC, one at a time and $jobs at a time.
songs=()
for i in 1 2; do
  for format in flac m4a opus mp3; do
    out="$work/s$i-$format.$format"
    case $format in
      flac) sox "$work/song.wav" "$out" trim $((i * 30)) 30 ;;
      m4a) ff -ss $((i * 30)) -t 30 -i "$work/song.wav" -c:a aac "$out" ;;
      opus) ff -ss $((i * 30)) -t 30 -i "$work/song48.wav" -c:a libopus "$out" ;;
      mp3) ff -ss $((i * 30)) -t 30 -i "$work/song.wav" -c:a libmp3lame "$out" ;;
    esac
    songs+=("$out")
  done
done
mkdir -p "$work/out"
wall() {  # the best wall-clock seconds of two runs of the command
  for run in 1 2; do
    /usr/bin/time -f "%e" -o "$work/time" "$@" >/dev/null 2>&1 || true
    cat "$work/time"
  done | sort -g | head -1
}
for engine in lq hq; do
  one=$(wall "$render" "${songs[@]}" --out-dir "$work/out" --format flac --transpose 3 --engine $engine --jobs 1)
  many=$(wall "$render" "${songs[@]}" --out-dir "$work/out" --format flac --transpose 3 --engine $engine --jobs "$jobs")
  awk -v e="$engine" -v a="$one" -v b="$many" -v j="$jobs" \
    'BEGIN { printf "render 8 x 30 s, %s:  --jobs 1 %6.2f s   --jobs %d %6.2f s   speed-up %.2f\n", e, a, j, b, a / b }'
done
