// The Options dialog: the output device and whether songs play through the HQ
// engine. Created once at start, shown without being modal, hidden on close.
#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;

class TOptionsForm : public QDialog {
  Q_OBJECT
 public:
  explicit TOptionsForm(QWidget* parent);  // FormCreate

  QGroupBox* GB_Audio = nullptr;
  QLabel* L_AudioOutput = nullptr;
  QComboBox* CB_AudioPort = nullptr;
  QCheckBox* CB_DiracToUse = nullptr;
  QCheckBox* CB_RememberPerSong = nullptr;  // below the buttons
  QCheckBox* CB_DiracLiveChanges = nullptr;  // below that
  QPushButton* Btn_Close = nullptr;
  QPushButton* Btn_Cancel = nullptr;

  void Btn_CloseClick();
  void Btn_CancelClick();
};
