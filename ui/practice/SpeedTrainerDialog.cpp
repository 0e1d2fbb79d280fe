/*
 * Gathers a training plan from four number boxes and runs it with a SpeedTrainer that the dialog
 * owns. One button both starts and stops. Its caption comes from the trainer's own running state,
 * and the trainer's finished signal updates it, so a training that ends by itself at its target
 * changes the button too.
 */
#include "ui/practice/SpeedTrainerDialog.h"

#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/TL_Main.h"
#include "platform/widgets/skin_style.h"
#include "ui/practice/SpeedTrainer.h"

namespace tonalift::practice {
namespace {

// Made without a parent: the form layout hands the box to the dialog. The range comes before the
// value, because a spin box clamps its value to the range it has.
QSpinBox* MakeBox(int low, int high, int value, const QString& suffix) {
  auto* box = new QSpinBox;
  box->setRange(low, high);
  box->setValue(value);
  box->setSuffix(suffix);
  return box;
}

}  // namespace

SpeedTrainerDialog::SpeedTrainerDialog(TMainForm& form)
    : QDialog(&form, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      trainer_(new SpeedTrainer(form)) {
  // The trainer's constructor takes no parent, so it is given one here and is deleted with the
  // dialog.
  trainer_->setParent(this);
  setWindowTitle(" Speed trainer");
  // A default plan supplies the first values: 10 below, 2 faster, every 2 passes, stopping at 0.
  const TrainerPlan plan;
  startBelow = MakeBox(0, 100, plan.startBelow, " BPM below the song");
  step = MakeBox(1, 50, plan.step, " BPM faster");
  everyPasses = MakeBox(1, 100, plan.everyPasses, " passes");
  target = MakeBox(-100, 100, plan.target, " BPM from the song's tempo");
  auto* fields = new QFormLayout;
  fields->addRow("Start", startBelow);
  fields->addRow("Then", step);
  fields->addRow("Every", everyPasses);
  fields->addRow("Stop at", target);
  state = new QLabel;
  startButton = new QPushButton;
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addWidget(state);
  layout->addWidget(startButton);
  connect(startButton, &QPushButton::clicked, this, &SpeedTrainerDialog::startOrStop);
  connect(trainer_, &SpeedTrainer::finished, this, &SpeedTrainerDialog::showState);
  showState();
  ApplySkinStyle(this);
}

void SpeedTrainerDialog::startOrStop() {
  if (trainer_->running()) {
    // stop() emits finished, which runs showState(), so nothing more is needed here.
    trainer_->stop();
    return;
  }
  const TrainerPlan plan{startBelow->value(), step->value(), everyPasses->value(), target->value()};
  state->setText(trainer_->start(plan) ? QString() : "Set a loop and wait for the song's tempo first.");
  // Called only after a successful start, since showState() would clear the hint that a refused
  // one has just set.
  if (trainer_->running()) showState();
}

void SpeedTrainerDialog::showState() {
  startButton->setText(trainer_->running() ? "Stop" : "Start");
  state->setText(trainer_->running() ? "Training: faster every few passes" : QString());
}

void showSpeedTrainer(TMainForm& form) {
  // Closing the dialog only hides it, so the same one is found again with its values, and a
  // training goes on meanwhile.
  auto* dialog = form.findChild<SpeedTrainerDialog*>();
  if (!dialog) dialog = new SpeedTrainerDialog(form);
  dialog->show();
  dialog->raise();
  dialog->activateWindow();
}

}  // namespace tonalift::practice
