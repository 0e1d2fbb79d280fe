// Songs of known tempo and key for the detector tests, synthesised at test time by
// resources/demo/song_synth.py into a temporary folder and read back as mono floats.
#pragma once

#include <string>
#include <vector>

struct SongSpec {
  double bpm;
  std::string key;  // e.g. "F# minor"
  int sampleRate;
  double seconds;
  std::string style;  // "rock" or "four"
  double tuningHz = 440.0;  // the pitch of A4
};

struct MonoAudio {
  std::vector<float> samples;
  int sampleRate = 0;
};

// Synthesises the song (fixed seed) and returns it; empty samples on failure.
MonoAudio SynthesiseSong(const SongSpec& spec);
