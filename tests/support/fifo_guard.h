// A FIFO for tests of code that must never wait on one. An open(2) for reading blocks
// until a writer comes; if a reader still holds the FIFO open after the grace time,
// the guard opens it for writing and closes it again, which releases that reader (it
// then reads the end), and remembers that it had to.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class FifoGuard {
 public:
  explicit FifoGuard(const std::string& path, int graceMs = 5000);
  ~FifoGuard();
  FifoGuard(const FifoGuard&) = delete;
  FifoGuard& operator=(const FifoGuard&) = delete;

  bool made() const { return made_; }
  // Stops watching; true when a reader was found waiting on the FIFO.
  bool ReleasedAReader();

 private:
  std::string path_;
  bool made_ = false;
  std::atomic<bool> released_{false};
  bool stop_ = false;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::thread watcher_;
};
