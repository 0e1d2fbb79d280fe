// The speed trainer: the loop starts some BPM below the song's tempo and gets faster
// by a few BPM every few passes, up to a target. Each new tempo is set as the
// window's tempo steps (one BPM each), so the tempo label shows it.
#pragma once

#include <QObject>
#include <QTimer>
#include <cstdint>

class TMainForm;

namespace tonalift::practice {

struct TrainerPlan {
  int startBelow = 10;  // BPM below the song's tempo at the first pass
  int step = 2;         // BPM added ...
  int everyPasses = 2;  // ... after this many passes
  int target = 0;       // BPM from the song's tempo where it stops (negative: below it)
};

// The tempo step after `passes` passes: -startBelow, then up by `step` after every
// `everyPasses` passes, never beyond the target.
int trainerStep(const TrainerPlan& plan, std::int64_t passes);

class SpeedTrainer : public QObject {
  Q_OBJECT
 public:
  explicit SpeedTrainer(TMainForm& form);
  // Sets the first tempo and follows the loop's passes from here; false (nothing
  // changes) without a loop or a detected tempo.
  bool start(const TrainerPlan& plan);
  void stop();
  bool running() const { return timer_.isActive(); }

 signals:
  void finished();  // the target was reached, or the song or its loop went away

 private:
  void follow();

  TMainForm& form_;
  TrainerPlan plan_;
  std::int64_t passes_ = 0;
  std::int64_t lastPositionMs_ = 0;
  QTimer timer_;
};

}  // namespace tonalift::practice
