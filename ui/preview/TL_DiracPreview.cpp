#include "ui/preview/TL_DiracPreview.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFont>
#include <QLabel>
#include <QShowEvent>
#include <algorithm>

#include "app/SettingNames.h"
#include "app/TL_Main.h"
#include "app/forms.h"
#include "engine/PreviewLoop.h"
#include "engine/TL_AudioPlayer.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/skin_palette.h"
#include "platform/widgets/skin_style.h"
#include "platform/widgets/skin_widgets.h"

TDiracPreviewForm::TDiracPreviewForm(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint) {
  setWindowTitle(" HQ (Rubber Band) - Parameter for Tempo/Transposer");
  QFont font("MS Sans Serif");
  font.setPointSize(8);
  setFont(font);
  // The designed client area, fixed.
  setFixedSize(309, 115);
  BuildControls();
  ApplySkinStyle(this);
}

TDiracPreviewForm::~TDiracPreviewForm() {
  // The preview stream reads the image in place: it must go before the image does.
  FreePreviewLoop(FPreviewStream);
  FPreviewStream = 0;
  FPreviewImage.reset();
}

void TDiracPreviewForm::BuildControls() {
  // The labels and the check box are designed for a narrower font than most systems
  // have: each grows to its text (the labels up to the lists beside them), so that no
  // caption is cut.
  const auto fitWidth = [](QWidget* widget, int designed, int extra, int most) {
    return std::clamp(widget->fontMetrics().horizontalAdvance(widget->property("text").toString()) + extra, designed,
                      most);
  };
  L_DiracAlgorithm = new QLabel("Algorithm", this);
  L_DiracAlgorithm->setGeometry(10, 11, fitWidth(L_DiracAlgorithm, 43, 1, 58), 13);
  L_DiracQuality = new QLabel("Quality", this);
  L_DiracQuality->setGeometry(10, 33, fitWidth(L_DiracQuality, 32, 1, 58), 13);

  CB_DiracLambda = new QComboBox(this);
  CB_DiracLambda->setGeometry(70, 8, 233, 21);
  CB_DiracLambda->addItems({"Auto (Preview)", "Full time localization", "Emphasized time localization",
                            "Balanced time/frequency localization", "Emphasized frequency localization",
                            "Highest frequency localization"});
  CB_DiracLambda->setCurrentIndex(3);

  CB_DiracQuality = new QComboBox(this);
  CB_DiracQuality->setGeometry(70, 30, 233, 21);
  CB_DiracQuality->addItems({"Preview quality", "Good quality", "Better quality (slow)", "Best quality (very slow)"});
  CB_DiracQuality->setCurrentIndex(1);

  CB_DiracFormant = new QCheckBox("Formant preservation", this);
  CB_DiracFormant->setLayoutDirection(Qt::RightToLeft);  // text left of the box
  CB_DiracFormant->setGeometry(9, 55, std::max(131, CB_DiracFormant->sizeHint().width()), 17);
  CB_DiracFormant->setChecked(false);

  Btn_Preview = new QPushButton("Preview", this);
  Btn_Preview->setGeometry(70, 75, 70, 25);
  Btn_Play = new TTagButton("Play", this);
  Btn_Play->setGeometry(156, 75, 60, 25);
  Btn_Play->Tag = 0;
  Btn_Close = new QPushButton("Close", this);
  Btn_Close->setGeometry(232, 75, 70, 25);

  // Amber, as the skin's lit parts: a black bar would not show on the dark face.
  ProgressBar = new TMMGauge(this, SkinColour::Amber);
  ProgressBar->setGeometry(8, 106, 295, 4);
  ProgressBar->setMaximum(100000);
  ProgressBar->setProgress(0);

  connect(Btn_Preview, &QPushButton::clicked, this, &TDiracPreviewForm::Btn_PreviewClick);
  connect(Btn_Play, &QPushButton::clicked, this, &TDiracPreviewForm::Btn_PlayClick);
  connect(Btn_Close, &QPushButton::clicked, this, &TDiracPreviewForm::Btn_CloseClick);
}

void TDiracPreviewForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Centred on the main window.
  if (QWidget* owner = parentWidget()) {
    const QRect frame = owner->frameGeometry();
    move(frame.center() - QPoint(width() / 2, height() / 2));
  }
}

void TDiracPreviewForm::closeEvent(QCloseEvent* event) {
  // The dialog has no close box; a close from the window manager acts as the Close button.
  event->ignore();
  Btn_CloseClick();
}

void TDiracPreviewForm::Btn_PreviewClick() {
  // One render at a time: the render lets window messages run, so a click can arrive
  // while it works.
  if (FRendering) return;
  // The song the factors belong to must be loaded and run through the HQ engine.
  if (!MainForm->FSongLoaded) return;
  if (!MainForm->FUseDirac) {
    ShowMessageBox(this, "Only available when the HQ processor is enabled!", ApplicationTitle);
    return;
  }
  if (AudioPlayer->FPitchFactor == 1.0 && AudioPlayer->FTimeFactor == 1.0) {
    ShowMessageBox(this, "First change the tempo or transpose", ApplicationTitle);
    return;
  }
  Btn_Close->setText("Cancel");
  Btn_Play->setEnabled(false);
  Btn_Play->Tag = 0;
  Btn_Preview->setEnabled(false);
  QCoreApplication::processEvents();
  CB_DiracLambda->setEnabled(false);
  CB_DiracQuality->setEnabled(false);
  FRendering = true;

  if (RenderPreview()) {
    Btn_Play->setText("Play");
    Btn_Play->setEnabled(true);
    Btn_Play->Tag = 1;
  } else {
    Btn_Preview->setEnabled(true);
  }

  Btn_Close->setText("Close");
  CB_DiracLambda->setEnabled(true);
  CB_DiracQuality->setEnabled(true);
  FRendering = false;
}

void TDiracPreviewForm::Btn_PlayClick() {
  if (Btn_Play->Tag == 1) {
    if (AudioPlayer->FPlaying) MainForm->Btn_StopClick();
    if (!PlayPreviewLoop(FPreviewStream)) return;
    Btn_Preview->setEnabled(false);
    Btn_Play->setText("Stop");
    Btn_Play->Tag = 2;
  } else if (Btn_Play->Tag == 2) {
    StopPreview();
  }
}

void TDiracPreviewForm::StopPreview() {
  if (!StopPreviewLoop(FPreviewStream)) return;
  Btn_Preview->setEnabled(true);
  Btn_Play->setText("Play");
  Btn_Play->Tag = 1;
}

void TDiracPreviewForm::Btn_CloseClick() {
  if (FRendering) {
    FCancelRequested = true;
    return;
  }
  if (Btn_Play->Tag == 2) StopPreview();
  MainForm->FDiracFormant = CB_DiracFormant->isChecked();
  MainForm->WriteSetting(setting_names::kDiracFormant, MainForm->FDiracFormant);
  if (AudioPlayer) AudioPlayer->SetDiracFormant(MainForm->FDiracFormant);
  MainForm->FDiracLambda = CB_DiracLambda->currentIndex();
  MainForm->WriteSetting(setting_names::kDiracLambda, MainForm->FDiracLambda);
  MainForm->FDiracQuality = CB_DiracQuality->currentIndex();
  MainForm->WriteSetting(setting_names::kDiracQuality, MainForm->FDiracQuality);
  hide();
}
