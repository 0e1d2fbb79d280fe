#!/usr/bin/env bash
# HQ, then LQ, playback of a song that is never silent, MINUTES each, beside
# stress-ng keeping every one of CORES cores busy; the program and the load pinned to
# those cores (a machine of that size, fully loaded), the load in a session of its own
# as another program would run. The private audio server is not pinned: on a desktop
# its threads run at real-time priority, while this one's main thread, which takes
# the clients' audio, runs at an ordinary one and would be starved itself. Prints,
# per engine, the output blocks the layer dropped and the runs of exact zeros of
# 1 ms or more recorded at the device's monitor, with the longest.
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
work=$(mktemp -d)
load_pid=
trap '[[ -n $load_pid ]] && kill -TERM -- -$load_pid 2>/dev/null; stop_audio_server; rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/config TONALIFT_BENCH_DEVICE=TestSink TONALIFT_BENCH_SINK=test
mkdir -p "$HOME" "$XDG_CONFIG_HOME"
seconds=$((minutes * 60))
# A chord over pink noise: never an exact zero for a millisecond.
sox -n -r 44100 -c 2 -b 16 "$work/song.wav" synth $((seconds + 60)) sine 220 sine 277 sine 330 pinknoise \
  tremolo 2 60 vol 0.4 2>/dev/null

setsid taskset -c "$set_of_cores" stress-ng --cpu "$cores" --timeout $((2 * seconds + 120))s --quiet &
load_pid=$!
sleep 2
echo "stress-ng --cpu $cores on cores $set_of_cores, $minutes min per engine"
for engine in hq lq; do
  read -r dropped runs longest < <(taskset -c "$set_of_cores" "$build/bench/playback/playback_bench" "soak-$engine" \
    "$work/song.wav" "$seconds" 2>/dev/null)
  printf '%s: dropped blocks %s   runs of zeros %s (longest %s ms)\n' "${engine^^}" "$dropped" "$runs" "$longest"
done
