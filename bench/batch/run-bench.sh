#!/usr/bin/env bash
# tonalift-render --analyze on synthesised songs of known tempo and key, 3 minutes each
# (the analysis bench's 56 songs from bench/analysis/make_songs.py, at 70..180 BPM in
# all 24 keys, 44.1 and 48 kHz), next to `aubio tempo` on the same files.
#   bench/batch/run-bench.sh [BUILD_DIR] [-v]
# Prints the share of tempi shown right (the label's whole BPM and the two-decimal BPM
# within +-0.5 of the true tempo) and of keys named right on all songs, aubio's share
# on the same songs, and on the first 20 songs the wall time with --jobs 1 and
# --jobs 4 (and the speed-up) and the seconds per minute of audio of each, aubio's
# run one file after another.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
"$top/tools/install-bench-packages.sh"
build=${1:-$top/build}
verbose=${2:-}
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target tonalift-render >/dev/null
render=$build/app/render/tonalift-render
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 "$here/../analysis/make_songs.py" "$work" 180 >"$work/manifest"
cut -f1 "$work/manifest" >"$work/all"
head -n 20 "$work/all" >"$work/twenty"

now() { date +%s.%N; }
# The whole table, as a user would ask for it.
echo "command: tonalift-render --analyze SONG... (56 songs)" >&2
xargs -d '\n' "$render" --analyze <"$work/all" >"$work/analysis.tsv" || true
for jobs in 1 4; do
  start=$(now)
  xargs -d '\n' "$render" --analyze --jobs "$jobs" <"$work/twenty" >/dev/null
  echo "$(now) - $start" | bc >"$work/seconds.jobs$jobs"
done
start=$(now)
while IFS= read -r song; do
  printf '%s\t%s\n' "$song" "$(aubio tempo "$song" | tail -n 1)"
done <"$work/all" >"$work/aubio.tsv"
echo "$(now) - $start" | bc >"$work/seconds.aubio"

/usr/bin/python3 "$here/summarise.py" "$work" $verbose
