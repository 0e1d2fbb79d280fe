// A loop render (RenderLoopBuffer) on a thread of its own, so that neither the window
// nor the playback waits for it. Everything it reads it got at its start; it writes
// only its own result.
#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

#include "engine/LoopRender.h"

class TLoopRenderJob {
 public:
  // Starts the render; `finished` is called on the job's thread when it ends.
  TLoopRenderJob(const QString& source, std::int64_t startFrame, std::int64_t endFrame,
                 const TStretchSettings& settings, std::function<void()> finished);
  // Cancels the render and waits for its thread.
  ~TLoopRenderJob();
  TLoopRenderJob(const TLoopRenderJob&) = delete;
  TLoopRenderJob& operator=(const TLoopRenderJob&) = delete;

  // Asks the render to stop at its next block.
  void Cancel() { cancel_.store(true, std::memory_order_relaxed); }
  bool Finished() const { return finished_.load(std::memory_order_acquire); }
  // Once finished: how it ended, and the loop it made.
  TLoopRenderStatus Status() const { return status_; }
  TLoopBuffer& Loop() { return loop_; }

 private:
  std::atomic<bool> cancel_{false};
  std::atomic<bool> finished_{false};
  TLoopRenderStatus status_ = TLoopRenderStatus::Failed;
  TLoopBuffer loop_;
  std::thread thread_;  // last: starts once the rest is in place
};
