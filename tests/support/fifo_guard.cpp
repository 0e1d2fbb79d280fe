/*
 * Makes a FIFO and, once the grace time is over, probes it about every 100 ms from a thread of its
 * own until told to stop.
 */
#include "support/fifo_guard.h"

#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FifoGuard::FifoGuard(const std::string& path, int graceMs) : path_(path) {
  made_ = ::mkfifo(path.c_str(), 0600) == 0;
  if (!made_) return;
  watcher_ = std::thread([this, graceMs] {
    std::unique_lock lock(mutex_);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMs);
    // Past the deadline this returns at once, so the wait at the loop's end sets the pace.
    while (!wake_.wait_until(lock, deadline, [this] { return stop_; })) {
      // A non-blocking open for writing succeeds only while a reader has it open.
      const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) {
        released_ = true;
        ::close(fd);
      }
      wake_.wait_for(lock, std::chrono::milliseconds(100), [this] { return stop_; });
    }
  });
}

bool FifoGuard::ReleasedAReader() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  // Joining first lets a probe in progress still count; a second call finds nothing to join.
  if (watcher_.joinable()) watcher_.join();
  return released_;
}

FifoGuard::~FifoGuard() {
  ReleasedAReader();
  if (made_) ::unlink(path_.c_str());
}
