#!/usr/bin/env bash
# The hardening runs, after the main suite (tools/test runs this in CI, or with
# TONALIFT_HARDENING=1), with the test audio server still running:
#   1. a short run of every fuzz target (libFuzzer, clang) from its seed corpus;
#   2. the threading tests built and run with ThreadSanitizer;
#   3. the whole suite built and run with AddressSanitizer + UndefinedBehaviorSanitizer.
# Each can be run alone: tools/ci-hardening.sh asan|tsan|fuzz. `build` builds the three
# trees only (tools/test runs it while the Release suite plays); each stage builds what
# is missing before it runs. Figures and longer runs: docs/reliability.md.
source "$(dirname "$0")/setup.sh"
source "$top/tools/audio-server.sh"
# As tools/test sets it: leak checks skip what system libraries keep until exit.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$top/tests/lsan.supp}

# Seconds per fuzz target, and of the soak test under the sanitizers (its memory
# and dropout figures come from the main suite's run).
fuzz_seconds=${TONALIFT_FUZZ_SECONDS:-20}
sanitized_soak_seconds=${TONALIFT_SANITIZED_SOAK_SECONDS:-15}
# The sanitizer runs judge no figure of what is heard, so a listening test takes what it
# hears once, where the Release suite takes it again (up to three times) after a
# dropout or a miss from the machine's load (tests/support/takes.h): every take runs
# the same code.
export TONALIFT_SANITIZED=1

# The tests that run the playback thread against the UI thread, as "program:gtest
# filter". The audio layer's: play, pause, stop and free during playback, DSP
# procedures, fades, device open and close. The engine's: its output opened and
# closed over the device list, loads while a song plays and during a conversion, the
# DSP procedures' blocks and a failing one shown on the UI thread, an HQ key change
# (pause, time-stretch instances re-created, play) and teardown while playing, LQ
# pause and stop and pitch and tempo changed while playing. The main window's: seeks
# with the track bar while a song plays (press pauses, release repositions the decode
# channels or resets the time-stretch instances and reads ahead, then resumes) on HQ
# and LQ, with the tempo changed on LQ, and a release after the song ended.
threading_tests=(
  'tests/platform/audio/audio_layer_test:Playback.*:Declick.*:TestDevices.*'
  'tests/engine/engine_tests:DeviceTest.*:LoadingTest.ASecondLoad*:LoadingTest.ALoadDuringAConversion*:RealtimeTest.AFailingBlock*:RealtimeTest.FactorsSurvive*:HqTest.AKeyChange*:HqTest.Teardown*:LqTest.PauseStop*:LqTest.PitchAndTempoChangeWhilePlaying'
  'tests/ui/main/main_window_tests:Transport.WhatIsHeardFollowsPlayStopAndSeek:Transport.AnLqSeekWithTheTempoChanged*:Transport.AReleaseAfterTheSongEnded*'
)

# A unity build (several sources compiled as one) halves a sanitizer tree's build on
# two cores.
unity=(-DCMAKE_UNITY_BUILD=ON)

configure() {
  local dir=$1
  shift
  cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
}

# Every test program of a configured build: the targets gtest discovery wrote a
# file for.
test_targets() {
  find "$1/tests" -name '*\[1\]_include.cmake' | sed 's|.*/||; s|\[1\]_include\.cmake$||' | sort
}

timed() {
  local name=$1 start=$SECONDS
  shift
  echo "=== $name"
  "$@"
  echo "=== $name: $((SECONDS - start)) s"
}

# Every test program built with AddressSanitizer + UndefinedBehaviorSanitizer and run
# with leak checks, from a unity build. The suite runs in lanes at once (every Nth
# test), each on an audio server of its own (the tests of one lane hold that server's
# lock as in the Release suite). The listening tests spend most of their time waiting
# on real-time playback, and a miss in what they hear is not judged here, so more lanes
# than the Release suite's two fill the cores that waiting leaves idle.
asan_dir=$top/build-asan
asan_lanes=${TONALIFT_ASAN_LANES:-4}
# Built with clang, which compiles the instrumented tree in about two thirds of GCC's time
# (its runtimes are the fuzz tree's); the Release and ThreadSanitizer trees are GCC's.
asan_build() {
  CC=clang CXX=clang++ configure "$asan_dir" -DTONALIFT_SANITIZE=ON "${unity[@]}"
  local targets
  mapfile -t targets < <(test_targets "$asan_dir")
  cmake --build "$asan_dir" --parallel "$(nproc)" --target "${targets[@]}"
}

asan() {
  local dir=$asan_dir
  asan_build
  # What fails here is a sanitizer report, a crash or a hang. As under ThreadSanitizer,
  # the checks of what is heard (gaps, exact pitch) may miss under the sanitizers'
  # slowdown and are held by the Release suite, so a plain failed assertion is shown,
  # not fatal (nor run again).
  local work lane lanes=()
  work=$(mktemp -d /tmp/tonalift-asan-XXXXXX)
  for ((lane = 1; lane <= asan_lanes; ++lane)); do
    on_own_audio_server asan_lane "$dir" "$lane" >"$work/$lane.log" 2>&1 &
    lanes+=($!)
  done
  wait "${lanes[@]}" || true
  grep -hE 'tests passed|\(Failed\)|\(Timeout\)|\*\*\*Exception' "$work"/*.log || true
  if grep -qE 'ERROR: (Address|Leak)Sanitizer|runtime error:|\*\*\*Exception|\*\*\*Timeout|No tests were found|audio server did not start' \
       "$work"/*.log; then
    cat "$work"/*.log
    echo "AddressSanitizer/UndefinedBehaviorSanitizer run failed"
    rm -rf "$work"
    return 1
  fi
  echo "AddressSanitizer/UndefinedBehaviorSanitizer: no reports, no crash, no hang"
  rm -rf "$work"
}

# asan_lane DIR N: the tests of lane N (every asan_lanes-th one, from the Nth) of the
# sanitized suite (run on a server of its own).
asan_lane() {
  cd "$1" && TONALIFT_SOAK_SECONDS=$sanitized_soak_seconds \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --output-on-failure --timeout 900 -I "$2,,$asan_lanes" -E '_NOT_BUILT$'
}

tsan_dir=${TONALIFT_TSAN_BUILD:-$top/build-tsan}
tsan_build() {
  configure "$tsan_dir" -DTONALIFT_TSAN=ON "${unity[@]}"
  local entry targets=()
  for entry in "${threading_tests[@]}"; do targets+=("$(basename "${entry%%:*}")"); done
  cmake --build "$tsan_dir" --parallel "$(nproc)" --target "${targets[@]}"
}

tsan() {
  local dir=$tsan_dir
  tsan_build
  # What fails here is a race report, a crash, a hang or a filter that runs nothing.
  # The checks of what is heard (gaps, exact pitch) may miss under ThreadSanitizer's
  # slowdown; the Release suite holds them. The suppressions file says why each entry
  # is there. The programs run at once: each plays on a sink of its own (the layer's
  # on the default one, the engine's on its tests' sink, the window's on one it makes).
  local work failed=0 i
  work=$(mktemp -d /tmp/tonalift-tsan-XXXXXX)
  for i in "${!threading_tests[@]}"; do
    local entry=${threading_tests[$i]}
    (
      status=0
      TSAN_OPTIONS="exitcode=66 second_deadlock_stack=1 suppressions=$top/tests/hardening/tsan.supp" \
        QT_QPA_PLATFORM=offscreen timeout 600 "$dir/${entry%%:*}" --gtest_filter="${entry#*:}" \
        >"$work/$i.log" 2>&1 || status=$?
      echo "$status" >"$work/$i.status"
    ) &
  done
  wait
  for i in "${!threading_tests[@]}"; do
    local program=${threading_tests[$i]%%:*} log=$work/$i.log status
    status=$(cat "$work/$i.status")
    echo "--- $program"
    grep -E '^\[ +(OK|FAILED) +\]' "$log" || true
    if grep -q 'WARNING: ThreadSanitizer' "$log" || ! grep -q '^\[ RUN ' "$log" || ((status != 0 && status != 1)); then
      cat "$log"
      echo "ThreadSanitizer run of $program failed (exit status $status)"
      failed=1
    fi
  done
  rm -rf "$work"
  if ((failed)); then return 1; fi
  echo "ThreadSanitizer: no reports, no crash, no hang"
}

fuzz_dir=$top/build-fuzz
fuzz_build() {
  CC=clang CXX=clang++ configure "$fuzz_dir" -DTONALIFT_FUZZ=ON
  cmake --build "$fuzz_dir" --parallel "$(nproc)" --target fuzzers
}

fuzz() {
  local dir=$fuzz_dir
  fuzz_build
  local work
  work=$(mktemp -d /tmp/tonalift-fuzz-XXXXXX)
  local failed=0 pids=() names=()
  for pair in wav:wav_file_fuzzer mp3:mp3_file_fuzzer container:container_file_fuzzer xiph:xiph_file_fuzzer \
              settings:settings_store_fuzzer version:version_block_fuzzer instance:instance_message_fuzzer; do
    local corpus=${pair%%:*} target=${pair#*:}
    # New inputs go to a scratch copy, so the seeds in the repository stay as they are.
    cp -r "$top/fuzz/corpus/$corpus" "$work/$corpus"
    "$dir/fuzz/$target" -max_total_time="$fuzz_seconds" -max_len=65536 -timeout=20 \
      -artifact_prefix="$work/$target-" -print_final_stats=1 "$work/$corpus" >"$work/$target.log" 2>&1 &
    pids+=($!)
    names+=("$target")
    # Two at a time: one a core.
    if ((${#pids[@]} == 2)); then
      wait "${pids[0]}" || { failed=1; echo "FAILED: ${names[0]}"; tail -60 "$work/${names[0]}.log"; }
      pids=("${pids[1]}")
      names=("${names[1]}")
    fi
  done
  for i in "${!pids[@]}"; do
    wait "${pids[$i]}" || { failed=1; echo "FAILED: ${names[$i]}"; tail -60 "$work/${names[$i]}.log"; }
  done
  for log in "$work"/*.log; do
    echo "$(basename "$log" .log): $(grep -E '^#[0-9]+.*DONE' "$log" | tail -1)"
  done
  rm -rf "$work"
  return $failed
}

case ${1:-all} in
  asan) timed "ASan+UBSan suite" asan ;;
  tsan) timed "TSan threading tests" tsan ;;
  fuzz) timed "fuzz smoke runs" fuzz ;;
  build)
    timed "fuzz build" fuzz_build
    timed "TSan build" tsan_build
    timed "ASan+UBSan build" asan_build
    ;;
  all)
    timed "fuzz smoke runs" fuzz
    timed "TSan threading tests" tsan
    timed "ASan+UBSan suite" asan
    ;;
  *) echo "usage: $0 [asan|tsan|fuzz|build|all]" >&2; exit 2 ;;
esac
