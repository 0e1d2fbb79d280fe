/*
 * Runs one loop render from construction to join: the thread fills status and loop, then raises
 * the flag that makes them readable.
 */
#include "engine/LoopRenderJob.h"

#include <algorithm>

#include "engine/SongRenderer.h"

TLoopRenderJob::TLoopRenderJob(const QString& source, std::int64_t startFrame, std::int64_t endFrame,
                               const TStretchSettings& settings, std::function<void()> finished)
    : thread_([this, source, startFrame, endFrame, settings, finished = std::move(finished)] {
        // Two threads at most: the song plays on beside the render.
        status_ = RenderLoopBuffer(source, startFrame, endFrame, settings, std::min(2, RenderThreads(0)), cancel_,
                                   loop_);
        // Release pairs with the acquire in Finished(), so whoever reads true also sees status_
        // and loop_ complete.
        finished_.store(true, std::memory_order_release);
        finished();
      }) {}

TLoopRenderJob::~TLoopRenderJob() {
  Cancel();
  thread_.join();
}
