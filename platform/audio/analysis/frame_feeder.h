// Cuts a mono stream fed in blocks of any size into overlapping frames of a fixed
// length and hop, as the Queen Mary analysers expect them.
#pragma once

#include <cstddef>
#include <vector>

class FrameFeeder {
 public:
  FrameFeeder(std::size_t frameLength, std::size_t hop)
      : frameLength_(frameLength), hop_(hop) {
    pending_.reserve(frameLength * 2);
  }

  // Appends samples and calls onFrame(const double* frame) for every complete frame.
  template <typename Sample, typename OnFrame>
  void push(const Sample* mono, std::size_t frames, OnFrame&& onFrame) {
    for (std::size_t i = 0; i < frames; ++i) {
      pending_.push_back(mono[i]);
      if (pending_.size() == frameLength_) {
        onFrame(pending_.data());
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(hop_));
      }
    }
  }

  // Pads the last partial frame with silence and hands it on, if it holds any samples
  // that no frame has started on yet.
  template <typename OnFrame>
  void flush(OnFrame&& onFrame) {
    if (pending_.size() > frameLength_ - hop_) {
      pending_.resize(frameLength_, 0.0);
      onFrame(pending_.data());
    }
    pending_.clear();
  }

 private:
  std::size_t frameLength_;
  std::size_t hop_;
  std::vector<double> pending_;
};
