// How far a recording is tuned from A = 440 Hz, from where its spectral peaks lie
// between the semitones of equal temperament.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

class FFTReal;

class PeakTuning {
 public:
  // Frames of `frameSize` samples at `sampleRate`; peaks between `lowHz` and `highHz`
  // count.
  PeakTuning(double sampleRate, std::size_t frameSize, double lowHz, double highHz);
  ~PeakTuning();
  PeakTuning(const PeakTuning&) = delete;
  PeakTuning& operator=(const PeakTuning&) = delete;

  void add(const double* frame);
  // The magnitude-weighted circular mean of the peaks' deviations, in cents from
  // -50 to +50 (positive: sharp); 0 before any peak was found.
  double cents() const;

 private:
  double binHz_;
  std::size_t lowBin_, highBin_;
  std::vector<double> window_, padded_, magnitude_;
  std::unique_ptr<FFTReal> fft_;
  double along_ = 0.0, across_ = 0.0;
};
