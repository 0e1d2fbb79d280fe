#!/usr/bin/env bash
# Our MP3 decoding next to `mpg123 -t`, and our tempo stream next to `soundstretch`
# at the same settings, on a generated 5-minute song. CPU seconds (user + system).
# Usage: bench/audio/run-bench.sh [build folder, default build]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
"$top/tools/install-bench-packages.sh"
build=${1:-$top/build}
bench=$build/bench/audio/audio_bench
[[ -x $bench ]] || cmake --build "$build" --target audio_bench >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Five minutes of the benches' song, so the encoder has work to do.
"$top/bench/make-song.sh" "$work/song.wav" 300
lame --quiet -b 192 "$work/song.wav" "$work/song.mp3"

cpu() {  # runs the command, prints its user + system CPU seconds
  TIMEFORMAT='%U %S'
  { time "$@" >/dev/null 2>&1; } 2>"$work/time"
  awk '{printf "%.2f", $1 + $2}' "$work/time"
}

tempo=25 pitch=3
ours=$(cpu "$bench" decode "$work/song.mp3")
peer=$(cpu mpg123 -q -t "$work/song.mp3")
printf 'MP3 decode, 5 min 192 kb/s:   ours %s s   mpg123 -t %s s   ratio %s\n' "$ours" "$peer" \
  "$(awk -v a="$ours" -v b="$peer" 'BEGIN{printf "%.2f", a/b}')"
ours=$(cpu "$bench" tempo "$work/song.wav" $tempo $pitch)
peer=$(cpu soundstretch "$work/song.wav" "$work/out.wav" -tempo=$tempo -pitch=$pitch)
printf 'Tempo stream +%s%% %+d st:      ours %s s   soundstretch %s s   ratio %s\n' $tempo $pitch "$ours" "$peer" \
  "$(awk -v a="$ours" -v b="$peer" 'BEGIN{printf "%.2f", a/b}')"
printf 'Per second of audio:           ours %s ms  soundstretch %s ms\n' \
  "$(awk -v a="$ours" 'BEGIN{printf "%.2f", a*1000/300}')" "$(awk -v b="$peer" 'BEGIN{printf "%.2f", b*1000/300}')"
