# Sourced by tools/test: a private PulseAudio server with null sinks, reachable only
# through a socket in a private runtime folder, stopped by its process id.
start_audio_server() {
  export XDG_RUNTIME_DIR
  XDG_RUNTIME_DIR=$(mktemp -d /tmp/tonalift-test-XXXXXX)
  chmod 700 "$XDG_RUNTIME_DIR"
  export PULSE_RUNTIME_PATH=$XDG_RUNTIME_DIR/pulse PULSE_STATE_PATH=$XDG_RUNTIME_DIR/state
  export PULSE_SERVER=unix:$XDG_RUNTIME_DIR/pulse/native
  mkdir -p "$PULSE_RUNTIME_PATH" "$PULSE_STATE_PATH"
  # At debug level the log has the underruns of each playback stream, which the
  # listening tests read (tests/support/server_underruns.h).
  pulseaudio -n --daemonize=no --log-level=debug --exit-idle-time=-1 --disallow-exit --log-target=file:"$XDG_RUNTIME_DIR/pulse.log" \
    --load="module-native-protocol-unix auth-anonymous=1 socket=$XDG_RUNTIME_DIR/pulse/native" \
    --load="module-null-sink sink_name=test format=float32le rate=44100 channels=2 sink_properties=device.description=TestSink" \
    --load="module-null-sink sink_name=second format=s16le rate=44100 channels=2 sink_properties=device.description=SecondSink" \
    --load="module-null-sink sink_name=engine_tests format=float32le rate=44100 channels=2 sink_properties=device.description=EngineTestSink" \
    >/dev/null 2>&1 &
  PULSE_PID=$!
  for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
  pactl info >/dev/null 2>&1 || { echo "audio server did not start"; cat "$XDG_RUNTIME_DIR/pulse.log"; return 1; }
  pactl set-default-sink test
  # The server runs its sinks' threads at real-time priority but its main thread, which
  # takes the clients' requests and passes the recordings on, at an ordinary one: on a
  # loaded machine that thread is held back and the sinks play gaps of silence. One
  # step below the sinks' threads where the system grants it; as it was elsewhere.
  chrt --rr --pid 4 "$PULSE_PID" 2>/dev/null || true
  # Keeps the null sinks awake so new streams start at once and the monitors record
  # silence in real time (dropouts then show up as gaps). An idle sink would also hold
  # back every program start that opens the server's devices by about 2 s.
  KEEPALIVE_PIDS=()
  for sink in test second engine_tests; do
    pacat --playback -d "$sink" --latency-msec=20 </dev/zero >/dev/null 2>&1 &
    KEEPALIVE_PIDS+=($!)
  done
  sleep 2
}

stop_audio_server() {
  local pid
  for pid in ${KEEPALIVE_PIDS[@]+"${KEEPALIVE_PIDS[@]}"}; do kill -TERM "$pid" 2>/dev/null || true; done
  if [[ -n ${PULSE_PID:-} ]]; then
    kill -TERM "$PULSE_PID" 2>/dev/null || true
    wait "$PULSE_PID" 2>/dev/null || true
  fi
  [[ -n ${XDG_RUNTIME_DIR:-} && $XDG_RUNTIME_DIR == /tmp/tonalift-test-* ]] && rm -rf "$XDG_RUNTIME_DIR"
}

# on_own_audio_server COMMAND...: runs COMMAND in a subshell with a private audio
# server and settings and runtime folders of its own, and stops the server after it.
on_own_audio_server() (
  start_audio_server
  trap stop_audio_server EXIT
  export HOME=$XDG_RUNTIME_DIR/home XDG_CONFIG_HOME=$XDG_RUNTIME_DIR/config
  mkdir -p "$HOME" "$XDG_CONFIG_HOME"
  "$@"
)
