/*
 * Polls a condition between short event-loop passes; the condition is tested before the clock, so
 * one already true succeeds even with `ms` 0.
 */
#include "support/events.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

void RunEvents(int ms) {
  RunEventsUntil([] { return false; }, ms);
}

bool RunEventsUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() >= ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(1);
  }
  return true;
}
