// Tempo (BPM) detection on a mono signal fed in order, block by block.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

class TempoDetector {
 public:
  explicit TempoDetector(int sampleRate);
  ~TempoDetector();
  TempoDetector(const TempoDetector&) = delete;
  TempoDetector& operator=(const TempoDetector&) = delete;

  // Feeds the next `frames` mono samples.
  void process(const float* mono, std::size_t frames);
  // Ends the analysis; returns the tempo in BPM within [minBpm, maxBpm], give or take
  // a quarter percent (octave errors folded into the range), or a negative value when
  // no steady beat was found.
  double finish(double minBpm, double maxBpm);
  // The beats the tracker placed, in seconds from the first sample fed; filled by a
  // finish that found a tempo, empty otherwise.
  const std::vector<double>& beatTimes() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
