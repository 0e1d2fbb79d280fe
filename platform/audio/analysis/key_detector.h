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

class KeyDetector {
 public:
  explicit KeyDetector(int sampleRate);
  ~KeyDetector();
  KeyDetector(const KeyDetector&) = delete;
  KeyDetector& operator=(const KeyDetector&) = delete;

  void process(const float* mono, std::size_t frames);
  MusicalKey finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
