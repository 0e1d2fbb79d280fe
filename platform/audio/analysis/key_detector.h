// Musical key detection on a mono signal fed in order, block by block.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

struct MusicalKey {
  int tonic = -1;      // pitch class 0 = C ... 11 = B; -1 when no key was found
  bool minor = false;
};

// "C major", "A minor", "F# major"; "unknown" when no key was found.
std::string KeyName(MusicalKey key);
// The key `semitones` higher (negative: lower), same mode.
MusicalKey TransposeKey(MusicalKey key, int semitones);

// A detected key and how clearly it stood out: the margin by which the song's chroma
// correlates better with the key's profile than with the next best key's (0 when
// tied; the correlations lie in -1..1). With it, how far the recording is tuned from
// A = 440 Hz, in cents (-50 to +50; positive is sharp).
struct KeyEstimate {
  MusicalKey key;
  double confidence = 0.0;
  double tuningCents = 0.0;
};

// Fed the whole song, block by block (the same pass can feed the tempo detector), it
// names the key whose profile best matches the song's pitch-class content.
class KeyDetector {
 public:
  explicit KeyDetector(int sampleRate);
  ~KeyDetector();
  KeyDetector(const KeyDetector&) = delete;
  KeyDetector& operator=(const KeyDetector&) = delete;

  void process(const float* mono, std::size_t frames);
  // Ends the analysis; key.tonic is -1 when nothing but silence was fed.
  KeyEstimate finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
