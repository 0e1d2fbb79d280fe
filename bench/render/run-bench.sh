#!/usr/bin/env bash
# Saving speed: tonalift-render on a 3-minute stereo 44.1 kHz song, +3 semitones and ten
# tempo steps of a 120 BPM song (+8.333 %, time factor 120/130), into a 16-bit WAV,
# next to the peer tools at the same settings on the same file:
#   HQ, every quality   vs  rubberband -3 -R (R3 in real-time mode, the options the
#                           time-stretch layer runs) and rubberband -3 (R3 offline)
#   LQ                  vs  soundstretch -tempo -pitch (SoundTouch)
# Every figure is the best of three runs, in wall-clock seconds; "ratio" is ours over
# the peer's (the target is at most 1.10). The files live in memory (/dev/shm) where
# there is one, so that the disk's speed is not what is compared: tonalift-render
# flushes the finished file to disk before putting it in place, the peers do not. The
# last row shows that flush on the disk of the temporary folder.
#   bench/render/run-bench.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=${1:-$top/build}
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target tonalift-render >/dev/null
render="$build/app/render/tonalift-render"
if [ -d /dev/shm ] && [ -w /dev/shm ]; then work=$(mktemp -d -p /dev/shm); else work=$(mktemp -d); fi
disk=$(mktemp -d)
trap 'rm -rf "$work" "$disk"' EXIT
seconds=180
percent=8.3333333
ratio=1.0833333   # rubberband -T: tempo multiplier
"$top/bench/make-song.sh" "$work/song.wav" $seconds
song="$work/song.wav"

best() {  # best wall-clock seconds of three runs of the command
  for run in 1 2 3; do
    /usr/bin/time -f "%e" -o "$work/time" "$@" >/dev/null 2>&1
    cat "$work/time"
  done | sort -g | head -1
}
row() { awk -v a="$2" -v b="$4" -v n="$1" -v p="$3" 'BEGIN { printf "%-28s %6.2f s   %-26s %6.2f s   ratio %.2f\n", n, a, p, b, a / b }'; }

echo "Saving $seconds s of stereo, +3 semitones, tempo +$percent % (best of 3, wall clock)"
rb_rt=$(best rubberband -q -3 -R -p 3 -T $ratio "$song" "$work/rb.wav")
rb_off=$(best rubberband -q -3 -p 3 -T $ratio "$song" "$work/rb.wav")
for quality in 0 1 2 3; do
  ours=$(best "$render" "$song" "$work/hq$quality.wav" --engine hq --quality $quality --transpose 3 --tempo-percent $percent)
  row "tonalift-render hq q$quality" "$ours" "rubberband -3 -R" "$rb_rt"
  row "" "$ours" "rubberband -3 (offline)" "$rb_off"
done
st=$(best soundstretch "$song" "$work/st.wav" -tempo=$percent -pitch=3)
ours=$(best "$render" "$song" "$work/lq.wav" --engine lq --transpose 3 --tempo-percent $percent)
row "tonalift-render lq" "$ours" "soundstretch" "$st"
ours=$(best "$render" "$song" "$work/lq.mp3" --engine lq --transpose 3 --tempo-percent $percent --bitrate 192)
row "tonalift-render lq, MP3" "$ours" "soundstretch (WAV)" "$st"
cp "$song" "$disk/song.wav"
ours=$(best "$render" "$disk/song.wav" "$disk/lq.wav" --engine lq --transpose 3 --tempo-percent $percent)
st=$(best soundstretch "$disk/song.wav" "$disk/st.wav" -tempo=$percent -pitch=3)
row "tonalift-render lq, on disk" "$ours" "soundstretch, on disk" "$st"
