#!/usr/bin/env bash
# The program's own CPU, measured from its running windows on a private audio server,
# next to its peers:
#   idle, with no song and with a song paused, beside SDL's own output device opened
#   and left paused, and beside pacat holding a stream open with nothing to play;
#   LQ playback (+2 semitones, +5 % tempo) beside bare SoundTouch at the same settings;
#   HQ playback at the same settings beside the bare Rubber Band loop of bench/engine;
#   for both also the playback path alone: the program playing with the window's
#   display timer stopped (its 20 position updates a second are the window's, not
#   playback's), less the output's floor (what SDL's own device costs while it plays
#   silence, its thread at the program's priority; printed at SDL's own priority
#   too), which neither bare loop pays; ours split into the playback thread
#   (decoding, DSP, mixing: the bare loop's counterpart, with its ratio), SDL's device
#   thread and the rest (the window and its display timer); on HQ also the bare loop
#   paced as the HQ playback thread is, one run of 8192 frames at a time with a
#   sleep until the next (engine_bench paced); each playback figure the median of 3
#   runs, ours and the peers taking turns;
#   on LQ also without the mixing floor: less what the same program costs playing the
#   same song with its display timer stopped and nothing doing tempo or key work (the
#   song played as a plain stream of the audio layer: decoding, mixing, the ring and
#   the device, playback_bench lq-floor), for the whole process and for the playback
#   thread, each beside bare SoundTouch;
#   the delay from Play to sound with the output device closed (the program idle)
#   beside the same with the device still open; on HQ the delay from the click on
#   Stop while playing (the pause that every HQ key or tempo change makes) to the last
#   sound heard, and the same on LQ.
# With STOP_ONLY=1 in the environment only that last figure is measured.
# CPU is user + system seconds of the whole process, printed as % of one core.
# Usage: bench/playback/run-bench.sh [build folder] [seconds of playback, default 60]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build}
seconds=${2:-60}
idle=20
cmake --build "$build" --target playback_bench sdl_output_peer engine_bench >/dev/null
bench=$build/bench/playback
source "$top/bench/playback/bench-server.sh"
sox -n -r 44100 -c 2 -b 16 "$work/tone.wav" synth 60 sine 440 vol 0.5
stop_to_silence() {
  local hq hq_longest lq lq_longest
  read -r hq hq_longest < <("$bench/playback_bench" pause-latency-hq "$work/tone.wav" 9 2>/dev/null)
  read -r lq lq_longest < <("$bench/playback_bench" pause-latency-lq "$work/tone.wav" 9 2>/dev/null)
  printf 'Stop to silence:    HQ %s ms (median of 9), longest %s ms   LQ %s ms, longest %s ms\n' \
    "$hq" "$hq_longest" "$lq" "$lq_longest"
}
if [[ ${STOP_ONLY:-} == 1 ]]; then
  stop_to_silence
  exit 0
fi
"$top/bench/make-song.sh" "$work/song.wav" $((seconds + 15))

percent() { awk -v c="$1" -v s="$2" 'BEGIN{printf "%.3f %%", 100 * c / s}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN{if (b > 0) printf "%.2f", a / b; else print "n/a"}'; }
# User + system CPU seconds a running process has used.
cpu_of() { awk -v tck="$(getconf CLK_TCK)" '{printf "%.2f", ($14 + $15) / tck}' "/proc/$1/stat"; }

# pacat with its stream open and nothing to play (its input is a pipe nobody writes).
mkfifo "$work/quiet"
pacat --playback -d test --latency-msec=20 <"$work/quiet" >/dev/null 2>&1 &
pacat_pid=$!
exec 9>"$work/quiet"
sleep 2
before=$(cpu_of $pacat_pid)
sleep $idle
pacat_cpu=$(awk -v a="$(cpu_of $pacat_pid)" -v b="$before" 'BEGIN{printf "%.4f", a - b}')
kill $pacat_pid
exec 9>&-

sdl_cpu=$("$bench/sdl_output_peer" $idle)
nosong=$("$bench/playback_bench" idle $idle 2>/dev/null)
paused=$("$bench/playback_bench" paused "$work/song.wav" $idle 2>/dev/null)
printf 'Idle, no song:      ours %s   SDL device paused %s   ratio %s   (pacat idle %s)\n' \
  "$(percent "$nosong" $idle)" "$(percent "$sdl_cpu" $idle)" "$(ratio "$nosong" "$sdl_cpu")" "$(percent "$pacat_cpu" $idle)"
printf 'Idle, song paused:  ours %s   SDL device paused %s   ratio %s\n' \
  "$(percent "$paused" $idle)" "$(percent "$sdl_cpu" $idle)" "$(ratio "$paused" "$sdl_cpu")"

# The playback figures, each the median of 3 runs, the runs of ours and of the peers
# taking turns round by round, since the shared machine's load moves the figures by
# tens of percent from minute to minute. Each run appends its figures to its mode's file.
lq_runs=(lq lq-quiet lq-floor soundtouch floor floor-unraised)
hq_runs=(hq hq-quiet rubberband rubberband-paced)
bare_rubberband() {
  "$build/bench/engine/engine_bench" "$work/song.wav" "$seconds" "$@" 2>/dev/null |
    awk '/bare Rubber Band/ {for (i = 1; i <= NF; ++i) if ($i == "CPU") {print $(i - 1) * s; exit}}' s="$seconds"
}
run() {
  case $1 in
    floor) "$bench/sdl_output_peer" $idle running ;;
    floor-unraised) "$bench/sdl_output_peer" $idle running-unraised ;;
    soundtouch) "$bench/playback_bench" soundtouch "$work/song.wav" "$seconds" ;;
    rubberband) bare_rubberband ;;
    rubberband-paced) bare_rubberband paced ;;
    *) "$bench/playback_bench" "$1" "$work/song.wav" "$seconds" 2>/dev/null ;;
  esac >>"$work/$1"
}
for round in 1 2 3; do
  for mode in "${lq_runs[@]}" "${hq_runs[@]}"; do order+=("$mode"); done
  if ((round == 2)); then mapfile -t order < <(printf '%s\n' "${order[@]}" | tac); fi
  for mode in "${order[@]}"; do run "$mode"; done
  order=()
done
median() { cut -d' ' -f"${2:-1}" "$work/$1" | sort -g | sed -n 2p; }
total() { awk '{s += $2} END {print s}' "$work/$1"; }

floor=$(median floor)
printf 'Output floor:       SDL device playing silence %s (its thread at the program'"'"'s real-time priority; %s at SDL'"'"'s own)\n' \
  "$(percent "$floor" $idle)" "$(percent "$(median floor-unraised)" $idle)"
# CPU over the playback with the output floor for as long taken off.
above_floor() { awk -v c="$1" -v f="$floor" -v s="$seconds" -v i=$idle 'BEGIN{printf "%.4f", c - f * s / i}'; }

# One engine's figures: ours as the user runs it beside the bare loop; the playback
# path (the display timer stopped, the output floor taken off) beside it; ours split
# by thread, the playback thread (decoding, DSP, mixing: the bare loop's counterpart)
# beside the bare loop too.
report() {
  local name=$1 ours=$2 peer=$3 peer_name=$4
  local cpu=$(median "$ours") quiet=$(median "$ours-quiet") bare=$(median "$peer")
  local mix=$(median "$ours" 3) sdl=$(median "$ours" 4)
  printf '%s playback %s s:   ours %s   %s %s   ratio %s   dropped blocks %s\n' "$name" "$seconds" \
    "$(percent "$cpu" "$seconds")" "$peer_name" "$(percent "$bare" "$seconds")" "$(ratio "$cpu" "$bare")" \
    "$(($(total "$ours") + $(total "$ours-quiet")))"
  printf '                    playback path (display timer stopped, floor off) %s   ratio %s\n' \
    "$(percent "$(above_floor "$quiet")" "$seconds")" "$(ratio "$(above_floor "$quiet")" "$bare")"
  printf '                    of ours: playback thread %s (ratio %s)   SDL device thread %s   the rest %s\n' \
    "$(percent "$mix" "$seconds")" "$(ratio "$mix" "$bare")" "$(percent "$sdl" "$seconds")" \
    "$(percent "$(awk -v a="$cpu" -v b="$mix" -v c="$sdl" 'BEGIN{printf "%.4f", a - b - c}')" "$seconds")"
}
report LQ lq soundtouch "bare SoundTouch"
# LQ's tempo and key work as our playback path does it: lq-quiet less lq-floor.
mixing=$(median lq-floor) mixing_thread=$(median lq-floor 3) bare_st=$(median soundtouch)
less() { awk -v a="$1" -v b="$2" 'BEGIN{printf "%.4f", a - b}'; }
printf '                    mixing floor (the same path, no tempo or key work) %s, playback thread %s\n' \
  "$(percent "$mixing" "$seconds")" "$(percent "$mixing_thread" "$seconds")"
printf '                    without the mixing floor: whole process %s   ratio %s   playback thread %s   ratio %s\n' \
  "$(percent "$(less "$(median lq-quiet)" "$mixing")" "$seconds")" "$(ratio "$(less "$(median lq-quiet)" "$mixing")" "$bare_st")" \
  "$(percent "$(less "$(median lq-quiet 3)" "$mixing_thread")" "$seconds")" \
  "$(ratio "$(less "$(median lq-quiet 3)" "$mixing_thread")" "$bare_st")"
report HQ hq rubberband "bare Rubber Band"
# The bare loop run as the playback thread runs, a run at a time with its caches
# cooling in between: how much of the ratio is the pacing of real-time playback.
paced=$(median rubberband-paced)
printf '                    bare Rubber Band paced in runs as HQ plays %s: ours %s, playback path %s, playback thread %s\n' \
  "$(percent "$paced" "$seconds")" "$(ratio "$(median hq)" "$paced")" \
  "$(ratio "$(above_floor "$(median hq-quiet)")" "$paced")" "$(ratio "$(median hq 3)" "$paced")"

read -r closed open < <("$bench/playback_bench" latency "$work/tone.wav" 5 2>/dev/null)
printf 'Play to sound:      device closed %s ms   device open %s ms   extra %s ms (medians of 5, LQ)\n' \
  "$closed" "$open" "$(awk -v a="$closed" -v b="$open" 'BEGIN{printf "%.1f", a - b}')"
stop_to_silence
