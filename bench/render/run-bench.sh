#!/usr/bin/env bash
# Saving speed: tonalift-render on a 4-minute stereo 44.1 kHz song, +3 semitones and ten
# tempo steps of a 120 BPM song (+8.333 %, time factor 120/130), into a 16-bit WAV,
# next to the peer tools at the same settings on the same file, all pinned to the same
# 4 cores (taskset -c 0-3):
#   HQ   vs  rubberband -3 (R3 in offline mode, study then process: the mode and engine
#            the render runs): wall-clock and CPU seconds (user + system), on one
#            thread and with the two channels on threads of their own
#   LQ   vs  soundstretch -tempo -pitch (SoundTouch)
# Every figure is the best of three runs; "ratio" is ours over the peer's. The files
# live in memory (/dev/shm) where there is one, so that the disk's speed is not what
# is compared: tonalift-render flushes the finished file to disk before putting it in
# place, the peers do not. The last row shows that flush on the disk of the temporary
# folder.
#   bench/render/run-bench.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
"$top/tools/install-bench-packages.sh"
build=${1:-$top/build}
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target tonalift-render >/dev/null
render="$build/app/render/tonalift-render"
if [ -d /dev/shm ] && [ -w /dev/shm ]; then work=$(mktemp -d -p /dev/shm); else work=$(mktemp -d); fi
disk=$(mktemp -d)
trap 'rm -rf "$work" "$disk"' EXIT
seconds=240
percent=8.3333333
ratio=1.0833333   # rubberband -T: tempo multiplier
"$top/bench/make-song.sh" "$work/song.wav" $seconds
song="$work/song.wav"

pin=(taskset -c 0-3)
best() {  # "wall cpu" of the fastest of three runs of the command, in seconds
  for run in 1 2 3; do
    /usr/bin/time -f "%e %U %S" -o "$work/time" "${pin[@]}" "$@" >/dev/null 2>&1
    awk '{ printf "%.2f %.2f\n", $1, $2 + $3 }' "$work/time"
  done | sort -g | head -1
}
wall() { echo "${1% *}"; }
cpu() { echo "${1#* }"; }
row() { awk -v a="$2" -v b="$4" -v n="$1" -v p="$3" 'BEGIN { printf "%-28s %6.2f s   %-26s %6.2f s   ratio %.2f\n", n, a, p, b, a / b }'; }
hqrow() {  # name, ours "wall cpu", peer "wall cpu"
  awk -v n="$1" -v ow="$(wall "$2")" -v oc="$(cpu "$2")" -v pw="$(wall "$3")" -v pc="$(cpu "$3")" 'BEGIN {
    printf "%-34s wall %6.2f s (ratio %.2f)   CPU %6.2f s (ratio %.2f)\n", n, ow, ow / pw, oc, oc / pc }'
}

echo "Saving $seconds s of stereo, +3 semitones, tempo +$percent % (best of 3, 4 cores)"
rb=$(best rubberband -q -3 -p 3 -T $ratio "$song" "$work/rb.wav")
printf "%-34s wall %6.2f s                CPU %6.2f s\n" "rubberband -3" "$(wall "$rb")" "$(cpu "$rb")"
for threads in 1 4; do
  ours=$(best "$render" "$song" "$work/hq.wav" --engine hq --transpose 3 --tempo-percent $percent --threads $threads)
  hqrow "tonalift-render hq, --threads $threads" "$ours" "$rb"
done
st=$(wall "$(best soundstretch "$song" "$work/st.wav" -tempo=$percent -pitch=3)")
ours=$(wall "$(best "$render" "$song" "$work/lq.wav" --engine lq --transpose 3 --tempo-percent $percent)")
row "tonalift-render lq" "$ours" "soundstretch" "$st"
ours=$(wall "$(best "$render" "$song" "$work/lq.mp3" --engine lq --transpose 3 --tempo-percent $percent --bitrate 192)")
row "tonalift-render lq, MP3" "$ours" "soundstretch (WAV)" "$st"
cp "$song" "$disk/song.wav"
ours=$(wall "$(best "$render" "$disk/song.wav" "$disk/lq.wav" --engine lq --transpose 3 --tempo-percent $percent)")
st=$(wall "$(best soundstretch "$disk/song.wav" "$disk/st.wav" -tempo=$percent -pitch=3)")
row "tonalift-render lq, on disk" "$ours" "soundstretch, on disk" "$st"
