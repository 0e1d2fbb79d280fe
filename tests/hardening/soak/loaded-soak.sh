#!/bin/bash
# The soak on an overloaded pair of cores: soak_tests pinned to cores 0 and 1 while a
# loop rebuilds the core library of a scratch build tree on the same two cores, in a
# session of its own (as another program would be), optionally with busy loops in the
# soak's own session too. The test audio server is left unpinned. Prints the soak's
# summary line and where output blocks were dropped.
#
#   tests/hardening/soak/loaded-soak.sh BUILD SCRATCH_BUILD [SECONDS [JOBS [BUSY_LOOPS]]]
#
# BUILD holds soak_tests; SCRATCH_BUILD is a configured build tree that gets cleaned and
# rebuilt over and over (not BUILD itself). Defaults: 120 s, -j4, no busy loops.
set -euo pipefail
build=$1 scratch=$2 seconds=${3:-120} jobs=${4:-4} loops=${5:-0}
top=$(cd "$(dirname "$0")/../../.." && pwd)

source "$top/tools/audio-server.sh"
start_audio_server
export HOME=$XDG_RUNTIME_DIR/home XDG_CONFIG_HOME=$XDG_RUNTIME_DIR/config QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME" "$XDG_CONFIG_HOME"

setsid bash -c "while :; do taskset -c 0,1 ninja -C '$scratch' -j$jobs tonalift_core >/dev/null 2>&1;
                 ninja -C '$scratch' -t clean >/dev/null 2>&1; done" &
rebuild=$!
busy=()
for _ in $(seq "$loops"); do
  taskset -c 0,1 sh -c 'while :; do :; done' &
  busy+=($!)
done
stop_load() {
  kill -- -"$rebuild" 2>/dev/null || true
  for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done
  stop_audio_server
}
trap stop_load EXIT
sleep 15  # the rebuild under way

TONALIFT_SOAK_SECONDS=$seconds taskset -c 0,1 "$build/tests/hardening/soak/soak_tests" 2>&1 |
  grep -E '^soak:|around the' || true
