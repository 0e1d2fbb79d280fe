// The speed trainer's small dialog: where it starts, how much faster and how often,
// where it stops; Start and Stop. Opened by a key (and later from the strip).
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QSpinBox;
class TMainForm;

namespace tonalift::practice {

class SpeedTrainer;

class SpeedTrainerDialog : public QDialog {
  Q_OBJECT
 public:
  explicit SpeedTrainerDialog(TMainForm& form);
  SpeedTrainer& trainer() { return *trainer_; }
  QSpinBox* startBelow = nullptr;
  QSpinBox* step = nullptr;
  QSpinBox* everyPasses = nullptr;
  QSpinBox* target = nullptr;
  QPushButton* startButton = nullptr;
  QLabel* state = nullptr;

 private:
  void startOrStop();
  void showState();
  SpeedTrainer* trainer_;
};

// Shows the main window's trainer dialog (made on first use).
void showSpeedTrainer(TMainForm& form);

}  // namespace tonalift::practice
