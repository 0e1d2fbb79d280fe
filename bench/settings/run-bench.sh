#!/usr/bin/env bash
# Start-up with a large settings store: seconds from the start of the window program
# until its main window is up, with a valid store of about 940 kB (the program's key
# holding its settings and 14,000 further string values, as a store that other tools
# or years of use have filled), next to the same start with an empty store. The
# program is the single-instance test harness (the program's own entry), which prints
# its first state line once the main window exists; no audio server is needed (SDL's
# dummy driver). Best of three runs each.
#   bench/settings/run-bench.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=${1:-$top/build}
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target instance_harness >/dev/null
harness="$build/tests/app/instance/instance_harness"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

large_store() {
  /usr/bin/python3 - "$1" <<'PY'
import sys
lines = ["Tonalift Registry Version 1", "", "[HKEY_CURRENT_USER\\SOFTWARE\\Corvane\\Tonalift]",
         '"DiracLambda"=dword:00000002']
for i in range(14000):
    lines.append('"Recent%05d"="/home/me/Music/Coll/Artist %04d/Album/track-01.wav"' % (i, i % 9999))
open(sys.argv[1], "w").write("\n".join(lines) + "\n")
PY
}

# Seconds until the window is up, with the store in $work/config.
start_seconds() {
  rm -rf "$work/run" && mkdir -m 700 "$work/run"
  local begin end pid
  begin=$(date +%s.%N)
  XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/config HOME=$work QT_QPA_PLATFORM=offscreen \
    SDL_AUDIODRIVER=dummy "$harness" >"$work/out" 2>/dev/null &
  pid=$!
  until grep -q '^state' "$work/out" 2>/dev/null; do sleep 0.01; done
  end=$(date +%s.%N)
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  echo "$end - $begin" | bc
}

best_of_three() {
  local best=
  for _ in 1 2 3; do
    local t
    t=$(start_seconds)
    if [ -z "$best" ] || (($(echo "$t < $best" | bc))); then best=$t; fi
  done
  printf '%.2f' "$best"
}

mkdir -p "$work/config/Tonalift"
printf 'Tonalift Registry Version 1\n' >"$work/config/Tonalift/registry.reg"
empty=$(best_of_three)
large_store "$work/config/Tonalift/registry.reg"
size=$(stat -c %s "$work/config/Tonalift/registry.reg")
large=$(best_of_three)
printf '%-34s %10s\n' "store" "window up"
printf '%-34s %9ss\n' "empty" "$empty" "$((size / 1000)) kB, 14,000 values" "$large"
