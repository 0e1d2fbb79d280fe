// The Options dialog and the main window's OPTIONS button that opens it.
#include "TL_Options.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <algorithm>

#include "TL_Main.h"
#include "ui/options/LiveChanges.h"
#include "ui/options/RememberPerSong.h"
#include "app/SettingNames.h"
#include "engine/TL_AudioPlayer.h"
#include "forms.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/skin_style.h"

namespace {

QPushButton* MakeButton(QWidget* parent, const QString& caption, QRect place) {
  auto* button = new QPushButton(caption, parent);
  button->setGeometry(place);
  QFont font("Arial");
  font.setPixelSize(12);
  button->setFont(font);
  button->setAutoDefault(false);
  return button;
}

}  // namespace

TOptionsForm::TOptionsForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setWindowTitle(" Options");
  setFixedSize(322, 104);
  // The dialog's designed sizes fit this face; where it is missing, a face of
  // similar width is taken, not the platform's wider default.
  QFont font;
  font.setFamilies({"MS Sans Serif", "Microsoft Sans Serif", "Liberation Sans", "Arial"});
  font.setPixelSize(11);
  setFont(font);

  GB_Audio = new QGroupBox(this);
  GB_Audio->setGeometry(5, 0, 312, 65);

  L_AudioOutput = new QLabel("Audio-Out", GB_Audio);
  L_AudioOutput->move(11, 19);
  L_AudioOutput->adjustSize();

  CB_AudioPort = new QComboBox(GB_Audio);
  CB_AudioPort->setEditable(false);
  CB_AudioPort->setGeometry(68, 16, 234, CB_AudioPort->sizeHint().height());

  CB_DiracToUse = new QCheckBox("Use the HQ processor for transpose and tempo change", GB_Audio);
  CB_DiracToUse->setLayoutDirection(Qt::RightToLeft);  // text left of the box
  // Designed at 9,40 and 292 wide; where the font's text is wider it grows to the
  // left, keeping the box at its designed right edge, so the caption is never cut.
  const int diracWidth = std::min(std::max(292, CB_DiracToUse->sizeHint().width()), 301 - 2);
  CB_DiracToUse->setGeometry(301 - diracWidth, 40, diracWidth, CB_DiracToUse->sizeHint().height());

  Btn_Close = MakeButton(this, "Ok", QRect(163, 72, 64, 25));
  Btn_Close->setToolTip("Fenster schließen");
  Btn_Cancel = MakeButton(this, "Cancel", QRect(234, 72, 73, 25));

  setTabOrder(CB_AudioPort, CB_DiracToUse);
  setTabOrder(CB_DiracToUse, Btn_Cancel);
  setTabOrder(Btn_Cancel, Btn_Close);

  connect(Btn_Close, &QPushButton::clicked, this, &TOptionsForm::Btn_CloseClick);
  connect(Btn_Cancel, &QPushButton::clicked, this, &TOptionsForm::Btn_CancelClick);
  CB_RememberPerSong = AddRememberPerSongBox(this);
  CB_DiracLiveChanges = AddLiveChangesBox(this);
  // The check box's text fills the designed width.
  ApplySkinStyle(this, "QCheckBox { spacing: 3px; }");
}

void TMainForm::Btn_OptionsClick() {
  setCursor(Qt::WaitCursor);
  QComboBox* port = OptionsForm->CB_AudioPort;
  port->clear();
  if (AudioPlayer->FDeviceCount == 0) {
    port->setEnabled(false);
  } else {
    int selected = -1;
    for (int i = 0; i < AudioPlayer->FDeviceCount; ++i) {
      const QString& name = AudioPlayer->FDevices[i].Name;
      port->addItem(name);
      if (name == FAudioDeviceName) selected = i;  // the last equal name wins
    }
    port->setCurrentIndex(selected < 0 ? 0 : selected);
  }
  OptionsForm->CB_DiracToUse->setChecked(FDiracToUse);
  ShowRememberPerSong(OptionsForm->CB_RememberPerSong, *this);
  ShowLiveChanges(OptionsForm->CB_DiracLiveChanges, *this);
  OptionsForm->show();
  OptionsForm->raise();
  OptionsForm->activateWindow();
  unsetCursor();
}

void TOptionsForm::Btn_CloseClick() {
  TMainForm* main = MainForm;
  const QString device = CB_AudioPort->currentText();
  if (device != main->FAudioDeviceName && AudioPlayer->FDeviceCount != 0) {
    main->FAudioDeviceName = device;
    main->WriteSetting(setting_names::kAudioDeviceName, device);
    for (int i = 0; i < AudioPlayer->FDeviceCount; ++i) {
      const TDeviceList& entry = AudioPlayer->FDevices[i];
      if (entry.Name != device || entry.Number == AudioPlayer->FDeviceNumber) continue;
      // Closing the output ends the song's streams: the song must be loaded anew.
      main->UnloadSong();
      AudioPlayer->FreeAudio();
      AudioPlayer->FDeviceNumber = entry.Number;
      AudioPlayer->InitAudio();
    }
  }

  bool diracChanged = false;
  const bool dirac = CB_DiracToUse->isChecked();
  if (dirac != main->FDiracToUse) {
    // Switching the HQ engine on needs a device that plays floating-point streams;
    // switching it off is always possible, so that a device without them never
    // keeps the user on an engine it cannot play.
    if (AudioPlayer->FFloatSupported || !dirac) {
      main->FDiracToUse = dirac;
      main->WriteSetting(setting_names::kDiracToUse, dirac);
      diracChanged = true;
    } else {
      ShowMessageBox(this, "The driver of your auadio card is not suitable for the HQ processor to be enabled!",
                     ApplicationTitle);
    }
  }

  ApplyRememberPerSong(CB_RememberPerSong, *main);
  ApplyLiveChanges(CB_DiracLiveChanges, *main);

  hide();
  QApplication::processEvents();

  if (diracChanged && main->FSongLoaded) {
    ShowMessageBox(main,
                   main->FDiracToUse
                       ? "You need to reload the audio file in order for the HQ processor to be enabled!"
                       : "You need to reload the audio file in order for the HQ processor to be disabled!",
                   ApplicationTitle);
  }
}

void TOptionsForm::Btn_CancelClick() { hide(); }
