#!/usr/bin/env bash
# The program's own CPU, measured from its running windows on a private audio server,
# next to its peers:
#   idle, with no song and with a song paused, beside SDL's own output device opened
#   and left paused, and beside pacat holding a stream open with nothing to play;
#   LQ playback (+2 semitones, +5 % tempo) beside bare SoundTouch at the same settings;
#   HQ playback at the same settings beside the bare Rubber Band loop of bench/engine;
#   for both also with the output's floor taken off: what SDL's own device costs
#   while it plays silence, which neither bare loop pays; and ours split into the
#   playback thread (decoding, DSP, mixing: the bare loop's counterpart, with its
#   ratio), SDL's device thread and the rest (the window and its display timer);
#   the delay from Play to sound with the output device closed (the program idle)
#   beside the same with the device still open.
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
"$top/bench/make-song.sh" "$work/song.wav" $((seconds + 15))
sox -n -r 44100 -c 2 -b 16 "$work/tone.wav" synth 60 sine 440 vol 0.5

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

floor=$("$bench/sdl_output_peer" $idle running)
printf 'Output floor:       SDL device playing silence %s\n' "$(percent "$floor" $idle)"
# CPU over the playback with the output floor for as long taken off.
above_floor() { awk -v c="$1" -v f="$floor" -v s="$seconds" -v i=$idle 'BEGIN{printf "%.4f", c - f * s / i}'; }

# The second line of a playback figure: ours split by thread, the playback thread beside the peer.
by_thread() {
  printf '                    of ours: playback thread %s (ratio %s)   SDL device thread %s   the rest %s\n' \
    "$(percent "$2" "$seconds")" "$(ratio "$2" "$4")" "$(percent "$3" "$seconds")" \
    "$(percent "$(awk -v a="$1" -v b="$2" -v c="$3" 'BEGIN{printf "%.4f", a - b - c}')" "$seconds")"
}

read -r lq lq_dropped lq_mix lq_sdl < <("$bench/playback_bench" lq "$work/song.wav" "$seconds" 2>/dev/null)
soundtouch=$("$bench/playback_bench" soundtouch "$work/song.wav" "$seconds")
printf 'LQ playback %s s:   ours %s   bare SoundTouch %s   ratio %s   without the floor %s   dropped blocks %s\n' \
  "$seconds" "$(percent "$lq" "$seconds")" "$(percent "$soundtouch" "$seconds")" "$(ratio "$lq" "$soundtouch")" \
  "$(ratio "$(above_floor "$lq")" "$soundtouch")" "$lq_dropped"
by_thread "$lq" "$lq_mix" "$lq_sdl" "$soundtouch"

read -r hq hq_dropped hq_mix hq_sdl < <("$bench/playback_bench" hq "$work/song.wav" "$seconds" 2>/dev/null)
rubberband=$("$build/bench/engine/engine_bench" "$work/song.wav" "$seconds" 2>/dev/null |
  awk '/bare Rubber Band/ {for (i = 1; i <= NF; ++i) if ($i == "CPU") {print $(i - 1) * s; exit}}' s="$seconds")
printf 'HQ playback %s s:   ours %s   bare Rubber Band %s   ratio %s   without the floor %s   dropped blocks %s\n' \
  "$seconds" "$(percent "$hq" "$seconds")" "$(percent "$rubberband" "$seconds")" "$(ratio "$hq" "$rubberband")" \
  "$(ratio "$(above_floor "$hq")" "$rubberband")" "$hq_dropped"
by_thread "$hq" "$hq_mix" "$hq_sdl" "$rubberband"

read -r closed open < <("$bench/playback_bench" latency "$work/tone.wav" 5 2>/dev/null)
printf 'Play to sound:      device closed %s ms   device open %s ms   extra %s ms (medians of 5, LQ)\n' \
  "$closed" "$open" "$(awk -v a="$closed" -v b="$open" 'BEGIN{printf "%.1f", a - b}')"
