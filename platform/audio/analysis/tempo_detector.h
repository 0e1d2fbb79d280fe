// Tempo (BPM) detection on a mono signal fed in order, block by block.
#pragma once

#include <cstddef>
#include <memory>

class TempoDetector {
 public:
  explicit TempoDetector(int sampleRate);
  ~TempoDetector();
  TempoDetector(const TempoDetector&) = delete;
  TempoDetector& operator=(const TempoDetector&) = delete;

  // Feeds the next `frames` mono samples.
  void process(const float* mono, std::size_t frames);
  // Ends the analysis; returns the tempo in BPM within [minBpm, maxBpm] (octave
  // errors folded into the range), or a negative value when no steady beat was found.
  double finish(double minBpm, double maxBpm);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
