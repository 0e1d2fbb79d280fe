// An output that pulls audio at the pace of a real device and throws it away.
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/audio/output_device.h"

namespace tonalift::audio {
namespace {

class DiscardingOutput final : public OpenOutput {
 public:
  DiscardingOutput(int rate, bool playsFloat, PullProc pull, void* context)
      : rate_(rate), playsFloat_(playsFloat), pull_(pull), context_(context), buffer_(kPeriod * 2) {}
  ~DiscardingOutput() override {
    // Cleared before the join, or run() would loop for good and the join never return. An output
    // that was never started has no thread to join.
    running_ = false;
    if (thread_.joinable()) thread_.join();
  }

  void start() override {
    // Set before the thread exists, since run() returns at once if it finds this false. Call
    // start() once: assigning over a joinable thread terminates the program.
    running_ = true;
    thread_ = std::thread([this] { run(); });
  }
  bool lost() const override { return false; }
  bool playsFloat() const override { return playsFloat_; }

 private:
  static constexpr int kPeriod = 512;

  // The device's own thread: pulls from the ring like a device callback.
  void run() {
    using Clock = std::chrono::steady_clock;
    const auto begin = Clock::now();
    long long pulled = 0;
    while (running_) {
      double elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
      // Frames due are counted from the start, so a late wake-up is caught up and does not add
      // drift. At 48000 Hz, 25 ms makes 1200 due: two periods (1024) are pulled, the third waits
      // for 1536.
      while (running_ && pulled + kPeriod <= static_cast<long long>(elapsed * rate_)) {
        pull_(context_, buffer_.data(), kPeriod);
        pulled += kPeriod;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  int rate_;
  bool playsFloat_;
  PullProc pull_;
  void* context_;
  // One period at two floats per frame, overwritten by each pull.
  std::vector<float> buffer_;
  std::atomic<bool> running_{false};
  std::thread thread_;
};

}  // namespace

// `context` must outlive the returned output, whose thread uses it until the destructor has
// joined.
std::unique_ptr<OpenOutput> openDiscardingOutput(int rate, bool playsFloat, PullProc pull, void* context) {
  return std::make_unique<DiscardingOutput>(rate, playsFloat, pull, context);
}

}  // namespace tonalift::audio
