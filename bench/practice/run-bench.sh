#!/usr/bin/env bash
# What the A-B loop costs: the program's CPU, measured from its running windows on a
# private audio server, while it loops a passage beside the same time of plain
# playback, on LQ and on HQ, both at +2 semitones and +5 % tempo (playback_bench of
# bench/playback). CPU is user + system seconds of the whole process, printed as % of
# one core; each figure is the median of 3 runs, the modes taking turns. The row
# HQ-rendered loops the passage rendered offline (Shift+L), measured once it plays.
# Another way to play the loop is one more row in `rows`, its loop mode of playback_bench
# set beside the plain mode it is weighed against.
# Measured with `taskset -c 0-3 bench/practice/run-bench.sh build 30 6000` (load 5-12
# of 15 cores): LQ 2.54 % plain, 2.57 % looping (1.01); HQ 21.29 % and 21.02 % (0.99).
# With `taskset -c 4-14 bench/practice/run-bench.sh build 20 6000` (load about 7): HQ
# 19.81 % plain, 20.30 % looping (1.03), 1.91 % looping the rendered passage (0.10).
# Usage: bench/practice/run-bench.sh [build folder] [seconds, default 30] [passage ms, default 6000]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build}
seconds=${2:-30}
passage=${3:-6000}
loop_start=10000
rows=("LQ lq loop-lq" "HQ hq loop-hq" "HQ-rendered hq loop-hq-rendered")
cmake --build "$build" --target playback_bench >/dev/null
bench=$build/bench/playback/playback_bench
source "$top/bench/playback/bench-server.sh"
"$top/bench/make-song.sh" "$work/song.wav" $((seconds + loop_start / 1000 + 15))

# Each run appends "CPU dropped [passes]" to the file of its mode. The plain and the
# looping run of a row swap places every round: on a shared machine the second of two
# runs back to back measured up to 10 % apart from the first.
run() {
  if [[ $1 == loop-* ]]; then set -- "$1" $loop_start $((loop_start + passage)); fi
  "$bench" "$1" "$work/song.wav" "$seconds" "${@:2}" 2>/dev/null >>"$work/$1"
}
for round in 1 2 3; do
  for row in "${rows[@]}"; do
    read -r _ plain looping <<<"$row"
    if ((round % 2)); then run "$plain"; run "$looping"; else run "$looping"; run "$plain"; fi
  done
done

median() { cut -d' ' -f"$2" "$work/$1" | sort -g | sed -n 2p; }
total() { awk -v f="$2" '{s += $f} END {print s}' "$work/$1"; }
for row in "${rows[@]}"; do
  read -r name plain looping <<<"$row"
  read -r ratio plain_cpu looping_cpu < <(awk -v p="$(median "$plain" 1)" -v l="$(median "$looping" 1)" -v s="$seconds" \
    'BEGIN{printf "%.3f %.3f %.3f\n", l / p, 100 * p / s, 100 * l / s}')
  printf '%-11s %s s:  plain %s %%   looping %s s %s %%   ratio %s   passes %s   dropped blocks %s / %s\n' \
    "$name" "$seconds" "$plain_cpu" "$(awk -v p="$passage" 'BEGIN{print p / 1000}')" "$looping_cpu" "$ratio" \
    "$(median "$looping" 5)" "$(total "$plain" 2)" "$(total "$looping" 2)"
done
