#!/usr/bin/env bash
# HQ and LQ playback at once, MINUTES long, each program on a sink of its own, beside
# stress-ng keeping every one of CORES cores busy: the programs, the private audio
# server and the load all pinned to those cores (a machine of that size, fully
# loaded), the load in a session of its own as another program would run. A plain
# pacat on a third sink, at the priority SDL's device thread takes and with the
# device's 46 ms, is the control: what the server and the scheduling alone do.
# Prints, per engine, the output blocks the layer dropped and the runs of exact zeros
# of 1 ms or more recorded at the sink's monitor, with the longest; the same runs for
# the control.
# Needs stress-ng (not in tools/packages.txt: this is a hand run).
# Usage: bench/playback/soak.sh [build folder] [minutes, default 10] [cores, default 4]
#        [first core, default 0]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build}
minutes=${2:-10}
cores=${3:-4}
first=${4:-0}
set_of_cores=$first-$((first + cores - 1))
cmake --build "$build" --target playback_bench >/dev/null
source "$top/tools/audio-server.sh"
start_audio_server
taskset --all-tasks --cpu-list --pid "$set_of_cores" "$PULSE_PID" >/dev/null
work=$(mktemp -d)
load_pid=
trap '[[ -n $load_pid ]] && kill -TERM -- -$load_pid 2>/dev/null; stop_audio_server; rm -rf "$work"' EXIT
seconds=$((minutes * 60))
# A chord over pink noise: never an exact zero for a millisecond.
sox -n -r 44100 -c 2 -b 16 "$work/song.wav" synth $((seconds + 60)) sine 220 sine 277 sine 330 pinknoise \
  tremolo 2 60 vol 0.4 2>/dev/null

setsid taskset -c "$set_of_cores" stress-ng --cpu "$cores" --timeout $((seconds + 60))s --quiet &
load_pid=$!
sleep 2
echo "stress-ng --cpu $cores on cores $set_of_cores, $minutes min, HQ and LQ at once"
# On the loaded cores, playing to device $1 and recording sink $2's monitor, with
# settings and runtime folders of its own (the server is reached by its socket).
on() {
  local own=$work/$2
  mkdir -p "$own/home" "$own/config" "$own/run"
  chmod 700 "$own/run"
  taskset -c "$set_of_cores" env TONALIFT_BENCH_DEVICE="$1" TONALIFT_BENCH_SINK="$2" HOME="$own/home" \
    XDG_CONFIG_HOME="$own/config" XDG_RUNTIME_DIR="$own/run" "${@:3}"
}
# The control runs at the priority SDL's device thread takes, where it is granted.
realtime=()
chrt --rr 2 true 2>/dev/null && realtime=(chrt --rr 2)
on TestSink test "$build/bench/playback/playback_bench" soak-hq "$work/song.wav" "$seconds" >"$work/hq.out" 2>/dev/null &
hq=$!
on SecondSink second "$build/bench/playback/playback_bench" soak-lq "$work/song.wav" "$seconds" >"$work/lq.out" 2>/dev/null &
lq=$!
on EngineTestSink engine_tests "$build/bench/playback/playback_bench" zeros $((seconds + 3)) >"$work/control.out" &
control=$!
sleep 1
on - paplay "${realtime[@]}" timeout $((seconds + 1)) paplay -d engine_tests --latency-msec=46 "$work/song.wav" || true
wait $hq $lq $control || true
for engine in hq lq; do
  read -r dropped runs longest <"$work/$engine.out"
  printf '%s: dropped blocks %s   runs of zeros %s (longest %s ms)\n' "${engine^^}" "$dropped" "$runs" "$longest"
done
read -r runs longest <"$work/control.out"
printf 'pacat control: runs of zeros %s (longest %s ms)\n' "$runs" "$longest"
