// Tempo and key factors handed from the UI thread to the playback thread while the
// song plays, so that the running instances take them without a pause. The UI
// thread publishes a whole set; the output DSP takes the newest set at the start of a
// block. No lock and no allocation: a sequence count around the values tells the
// playback thread whether it read one whole set; when a publication was under way it
// takes the set at its next block.
#pragma once

#include <atomic>

struct TLiveFactorSet {
  double PitchFactor = 1.0;
  double TimeFactor = 1.0;
  double FormantFactor = 1.0;  // 1.0: the formants move with the pitch
};

class TLiveFactors {
 public:
  // UI thread.
  void Publish(const TLiveFactorSet& set) {
    const unsigned seq = seq_.load(std::memory_order_relaxed);
    seq_.store(seq + 1, std::memory_order_relaxed);  // odd: a publication is under way
    std::atomic_thread_fence(std::memory_order_release);
    pitch_.store(set.PitchFactor, std::memory_order_relaxed);
    time_.store(set.TimeFactor, std::memory_order_relaxed);
    formant_.store(set.FormantFactor, std::memory_order_relaxed);
    seq_.store(seq + 2, std::memory_order_release);
  }

  // UI thread, while the output DSP is out: the instances were given their factors
  // directly, so nothing published before is to be taken.
  void Discard() { taken_.store(seq_.load(std::memory_order_relaxed), std::memory_order_relaxed); }

  // Playback thread: true, with `set` filled, when a set newer than the last taken
  // one was published whole.
  bool Take(TLiveFactorSet& set) {
    const unsigned seq = seq_.load(std::memory_order_acquire);
    if ((seq & 1u) != 0 || seq == taken_.load(std::memory_order_relaxed)) return false;
    set.PitchFactor = pitch_.load(std::memory_order_relaxed);
    set.TimeFactor = time_.load(std::memory_order_relaxed);
    set.FormantFactor = formant_.load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    if (seq_.load(std::memory_order_relaxed) != seq) return false;
    taken_.store(seq, std::memory_order_relaxed);
    return true;
  }

 private:
  std::atomic<unsigned> seq_{0};
  std::atomic<unsigned> taken_{0};
  std::atomic<double> pitch_{1.0};
  std::atomic<double> time_{1.0};
  std::atomic<double> formant_{1.0};
};
