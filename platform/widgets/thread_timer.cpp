#include "platform/widgets/thread_timer.h"

#include <chrono>

// The thread starts in the body, after every member it uses exists. The tick goes over
// a connection made here once, not a functor allocated by the timer thread per tick:
// the UI thread then reads nothing of the timer thread's making before it takes the
// mutex, so ThreadSanitizer (which cannot see the event queue's own locking in the
// uninstrumented Qt library) has no hand-over to misread.
TVrTimer::TVrTimer(QObject* parent) : QObject(parent) {
  connect(this, &TVrTimer::tickReady, this, &TVrTimer::deliverTick, Qt::QueuedConnection);
  thread_ = std::thread([this] { run(); });
}

TVrTimer::~TVrTimer() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
  // The thread never waits on the UI thread without also watching quit_, so this
  // join cannot deadlock. A handed-over tick still queued is removed with the object.
  thread_.join();
}

void TVrTimer::setInterval(int milliseconds) {
  {
    std::lock_guard lock(mutex_);
    interval_ = milliseconds < 1 ? 1 : milliseconds;
    ++restarts_;
  }
  wake_.notify_all();
}

void TVrTimer::setEnabled(bool enabled) {
  {
    std::lock_guard lock(mutex_);
    if (enabled && !enabled_) ++restarts_;
    enabled_ = enabled;
  }
  wake_.notify_all();
}

void TVrTimer::run() {
  std::unique_lock lock(mutex_);
  while (!quit_) {
    if (!enabled_) {
      wake_.wait(lock, [this] { return quit_ || enabled_; });
      continue;
    }
    const unsigned restarts = restarts_;
    const bool interrupted = wake_.wait_for(lock, std::chrono::milliseconds(interval_), [&] {
      return quit_ || !enabled_ || restarts_ != restarts;
    });
    if (interrupted) continue;
    // Hand the tick over while holding the lock: once quit_ is set no new tick is posted.
    tickPending_ = true;
    emit tickReady(QPrivateSignal());
    wake_.wait(lock, [this] { return quit_ || !tickPending_; });
  }
}

void TVrTimer::deliverTick() {
  // A timer disabled after the tick was handed over does not tick any more.
  if (enabled_) emit timeout();
  {
    std::lock_guard lock(mutex_);
    tickPending_ = false;
  }
  wake_.notify_all();
}
