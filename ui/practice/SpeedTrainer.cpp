#include "ui/practice/SpeedTrainer.h"

#include <QLabel>
#include <algorithm>

#include "app/TL_Main.h"
#include "app/forms.h"
#include "engine/TL_AudioPlayer.h"

namespace tonalift::practice {
namespace {

constexpr int kFollowMs = 50;

}  // namespace

int trainerStep(const TrainerPlan& plan, std::int64_t passes) {
  const std::int64_t steps = plan.everyPasses > 0 ? passes / plan.everyPasses : 0;
  const std::int64_t step = -std::int64_t(plan.startBelow) + steps * plan.step;
  return int(plan.step >= 0 ? std::min<std::int64_t>(step, plan.target) : std::max<std::int64_t>(step, plan.target));
}

SpeedTrainer::SpeedTrainer(TMainForm& form) : form_(form) {
  timer_.setInterval(kFollowMs);
  connect(&timer_, &QTimer::timeout, this, &SpeedTrainer::follow);
}

bool SpeedTrainer::start(const TrainerPlan& plan) {
  if (!form_.FSongLoaded || !AudioPlayer->LoopOn() || AudioPlayer->ShownBpm() <= 0) return false;
  plan_ = plan;
  passes_ = 0;
  lastPositionMs_ = AudioPlayer->PositionMs();
  form_.SetTempoStep(trainerStep(plan_, 0));
  timer_.start();
  return true;
}

void SpeedTrainer::stop() {
  if (!timer_.isActive()) return;
  timer_.stop();
  emit finished();
}

void SpeedTrainer::follow() {
  if (!form_.FSongLoaded || !AudioPlayer->LoopOn()) return stop();
  // A pass ends where the song is heard going back from B to A. The HQ engine's decode
  // channels run ahead of that, and a tempo change moves them back over B to what is
  // heard, so they count some passes twice.
  const std::int64_t positionMs = AudioPlayer->PositionMs();
  if (positionMs < lastPositionMs_ - (AudioPlayer->LoopEndMs() - AudioPlayer->LoopStartMs()) / 2) ++passes_;
  lastPositionMs_ = positionMs;
  const int step = trainerStep(plan_, passes_);
  if (step != form_.FTempoStep) form_.SetTempoStep(step);
  if (step == plan_.target) stop();
}

}  // namespace tonalift::practice
