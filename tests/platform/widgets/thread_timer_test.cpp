/*
 * Runs the timer against real time and checks on which thread it ticks, how far apart the ticks
 * are, and what happens when it is disabled or destroyed around a tick. Ticks arrive only while
 * the UI thread handles events, so QTest::qWait lets them through and a plain sleep holds them
 * back. The lower limits on time are strict, while the expected tick counts leave room for a slow
 * machine.
 */
#include <QApplication>
#include <QTest>
#include <QThread>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

#include "platform/widgets/thread_timer.h"

namespace {

using Clock = std::chrono::steady_clock;

// Positive when b is the later of the two; fractions of a millisecond are kept.
double millisecondsBetween(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

TEST(ThreadTimer, TicksOnTheUiThreadOneIntervalAfterTheLastTickEnded) {
  TVrTimer timer;
  timer.setInterval(30);
  std::vector<Clock::time_point> starts, ends;
  bool offUiThread = false;
  int running = 0, overlaps = 0;
  // Connected without a receiver object, the lambda runs directly on the thread that emits the
  // signal, so currentThread() shows where the timer ticks.
  QObject::connect(&timer, &TVrTimer::timeout, [&] {
    offUiThread |= QThread::currentThread() != qApp->thread();
    // Above zero when a tick starts while an earlier one is still inside its qWait.
    overlaps += running++ > 0;
    starts.push_back(Clock::now());
    QTest::qWait(15);  // work that lets events run, as the program's long ticks do
    ends.push_back(Clock::now());
    --running;
  });
  const auto enabledAt = Clock::now();
  timer.setEnabled(true);
  QTest::qWait(400);
  timer.setEnabled(false);
  EXPECT_FALSE(offUiThread);
  EXPECT_EQ(overlaps, 0);
  // A round takes about 15 ms of work plus 30 ms of waiting, so 400 ms has room for some eight
  // ticks; four are enough.
  ASSERT_GE(starts.size(), 4u);
  EXPECT_GE(millisecondsBetween(enabledAt, starts[0]), 29.0);
  for (size_t i = 1; i < starts.size(); ++i) {
    // Measured from the end of the previous tick, not its start; 29 allows 1 ms of timing error on
    // an interval of 30.
    EXPECT_GE(millisecondsBetween(ends[i - 1], starts[i]), 29.0) << "tick " << i;
  }
}

TEST(ThreadTimer, DisablingInsideATickStopsIt) {
  TVrTimer timer;
  timer.setInterval(10);
  int ticks = 0;
  QObject::connect(&timer, &TVrTimer::timeout, [&] {
    ++ticks;
    timer.setEnabled(false);
  });
  timer.setEnabled(true);
  // Twenty intervals long, so a timer that kept running would be noticed.
  QTest::qWait(200);
  EXPECT_EQ(ticks, 1);
  EXPECT_FALSE(timer.enabled());
  // Enabled again it ticks again.
  timer.setEnabled(true);
  QTest::qWait(200);
  EXPECT_EQ(ticks, 2);
}

TEST(ThreadTimer, DisabledTimerNeverTicks) {
  TVrTimer timer;
  timer.setInterval(5);
  int ticks = 0;
  QObject::connect(&timer, &TVrTimer::timeout, [&] { ++ticks; });
  // No call enables this timer, so twelve intervals must pass without a tick.
  QTest::qWait(60);
  EXPECT_EQ(ticks, 0);
}

TEST(ThreadTimer, DestroyedWithATickHandedOverDoesNotHangOrTick) {
  int ticks = 0;
  auto timer = std::make_unique<TVrTimer>();
  timer->setInterval(1);
  QObject::connect(timer.get(), &TVrTimer::timeout, [&] { ++ticks; });
  timer->setEnabled(true);
  // The UI thread is busy: the timer's thread hands a tick over and waits for it.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  // Must return although the timer's thread is still waiting for its tick to be handled; a
  // destructor that merely waited for that thread would block here.
  timer.reset();
  QTest::qWait(20);  // the handed-over tick went with the timer
  EXPECT_EQ(ticks, 0);
}

TEST(ThreadTimer, DestroyedFromInsideItsOwnTickLaterIsSafe) {
  auto* timer = new TVrTimer;
  timer->setInterval(50);
  int ticks = 0;
  QObject::connect(timer, &TVrTimer::timeout, [&] {
    ++ticks;
    // Deleting the timer directly would destroy it while it is still emitting; deleteLater puts
    // that off until the slot has returned.
    timer->deleteLater();
  });
  // Clears the pointer at the moment of deletion, so the test can see that it happened.
  QObject::connect(timer, &QObject::destroyed, [&] { timer = nullptr; });
  timer->setEnabled(true);
  QTest::qWait(150);
  EXPECT_EQ(timer, nullptr);
  // 150 ms would have had room for a second tick, had the timer lived on.
  EXPECT_EQ(ticks, 1);
}

}  // namespace
