# Sourced by the benches that run the program's windows: starts a private audio server
# and makes a scratch folder $work with a home of its own, both gone at exit, and names
# the server's sink to the bench programs.
source "$top/tools/audio-server.sh"
start_audio_server
work=$(mktemp -d)
trap 'stop_audio_server; rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/config TONALIFT_BENCH_DEVICE=TestSink TONALIFT_BENCH_SINK=test
mkdir -p "$HOME" "$XDG_CONFIG_HOME"
