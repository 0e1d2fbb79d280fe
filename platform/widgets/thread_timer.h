// A timer whose own thread waits out the interval, hands the tick to the UI thread
// and waits until the tick has run before it starts the next interval, so ticks
// never overlap and come at least one interval apart.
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

  void setInterval(int milliseconds);
  int interval() const { return interval_; }
  void setEnabled(bool enabled);
  bool enabled() const { return enabled_; }

  // The busy mark the tick handler may use to guard itself.
  int Tag = 0;

 signals:
  void timeout();  // delivered on the UI thread

 private:
  void run();
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::atomic<bool> enabled_{false};
  bool quit_ = false;
  int interval_ = 1000;
};
