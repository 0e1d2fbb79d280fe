#!/usr/bin/env bash
# Tempo and key accuracy and cost of the product's detection next to its peers, on
# the evaluation set of real multi-instrument songs (build_eval_set.py: General MIDI
# songs through FluidSynth, Hydrogen's demo songs, game tracker modules; WAV and MP3)
# and on the synthesised songs of make_songs.py.
#   bench/analysis/run-bench.sh [BUILD_DIR] [-v] [--groups]
# The set is built once into ${TONALIFT_EVAL_CACHE:-~/.cache/tonalift/eval-set} and
# reused. Methods: "tonalift" is the BPM the window shows after a load (CPU: decoding
# and detection), "tonalift-key" the key detector alone (CPU: the key path only),
# "tonalift-analyze" the tempo label and key of `tonalift-render
# --analyze` (CPU: the whole process, tempo and key); the peers aubio tempo, bpm-tools,
# the Queen Mary beat tracker's plain tempo, SoundTouch's BPMDetect and the Queen Mary
# key detector with its usual settings, each on the same files.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
"$top/tools/install-bench-packages.sh"
build=$top/build
[[ ${1:-} != -* && -n ${1:-} ]] && { build=$1; shift; }
cache=${TONALIFT_EVAL_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tonalift/eval-set}
jobs=${TONALIFT_BENCH_JOBS:-6}
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --parallel "$jobs" --target analysis_bench tonalift-render >/dev/null
/usr/bin/python3 "$here/build_eval_set.py" "$cache" --jobs "$jobs" >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/synth"
/usr/bin/python3 "$here/make_songs.py" "$work/synth" 40 | sed 's/$/\tsynth/' >"$work/synth.tsv"

# Every method over every file of a manifest, the files spread over $jobs processes.
measure() {
  split -n "r/$jobs" "$1" "$work/part."
  for part in "$work"/part.*; do
    { "$build/bench/analysis/analysis_bench" <"$part"
      /usr/bin/python3 "$here/peer_tools.py" "$build/app/render/tonalift-render" <"$part"; } >"$part.rows" &
  done
  wait
  cat "$work"/part.*.rows
  rm -f "$work"/part.*
}

echo "== evaluation set: $(wc -l <"$cache/manifest.tsv") files ($cache)"
measure "$cache/manifest.tsv" | /usr/bin/python3 "$here/summarise.py" "$@"
echo
echo "== synthesised songs: $(wc -l <"$work/synth.tsv") files"
measure "$work/synth.tsv" | /usr/bin/python3 "$here/summarise.py" "$@"
