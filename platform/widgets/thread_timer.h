// A timer whose own thread waits out the interval, hands the tick to the UI thread
// and waits until the tick has run before it starts the next interval, so ticks
// never overlap and come at least one interval apart.
//
// The timer must live on the UI thread. setEnabled and setInterval may be called
// from inside a tick. Destruction stops the thread; a tick that was handed over but
// has not run yet is dropped.
#pragma once

#include <QObject>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

class TVrTimer : public QObject {
  Q_OBJECT
 public:
  explicit TVrTimer(QObject* parent = nullptr);
  ~TVrTimer() override;

  // A new interval, or enabling a disabled timer, starts the wait afresh.
  void setInterval(int milliseconds);
  int interval() const { return interval_; }
  void setEnabled(bool enabled);
  bool enabled() const { return enabled_; }

  // The busy mark the tick handler may use to guard itself.
  int Tag = 0;

 signals:
  void timeout();  // delivered on the UI thread
  // The timer thread's hand-over of a tick, queued to deliverTick on the UI thread.
  void tickReady(QPrivateSignal);

 private:
  void run();
  void deliverTick();
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::atomic<bool> enabled_{false};
  bool quit_ = false;
  bool tickPending_ = false;  // a tick was handed to the UI thread and has not run yet
  unsigned restarts_ = 0;     // counts interval changes and re-enables
  int interval_ = 1000;
};
