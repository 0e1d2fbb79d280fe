// The HQ preview dialog: the user picks the time-stretch algorithm (lambda), quality
// and formant preservation, renders about 20 seconds of the loaded song offline from
// the current position at the current tempo and key, and plays the result in a loop.
//
//   ui/preview/TL_DiracPreview.cpp   the dialog, its controls and handlers
//   ui/preview/PreviewRenderer.cpp   RenderPreview, its read procedures and DSP
//   ui/preview/PreviewButton.cpp     the main window's "HQ Preview" handler
#pragma once

#include <QByteArray>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>

#include "platform/audio/audio_layer.h"

class QCheckBox;
class QComboBox;
class QLabel;
class TMMGauge;

// A push button with a free integer, as the dialog's Play button keeps its state in.
class TTagButton : public QPushButton {
  Q_OBJECT
 public:
  using QPushButton::QPushButton;
  int Tag = 0;
};

// What the last render was started with, as it handed it to the time-stretch layer.
struct TPreviewRenderRecord {
  long Lambda = 0;
  long Quality = 0;
  std::int64_t StartMs = 0;  // start of the rendered span in the song
  QString SourceFile;      // the file its own decode channels read
  bool FormantSet = false; // the formant factor was handed to the instances
};

class TDiracPreviewForm : public QWidget {
  Q_OBJECT
 public:
  explicit TDiracPreviewForm(QWidget* parent);  // FormCreate
  ~TDiracPreviewForm() override;                // FormDestroy

  QLabel* L_DiracAlgorithm = nullptr;
  QLabel* L_DiracQuality = nullptr;
  QComboBox* CB_DiracLambda = nullptr;
  QComboBox* CB_DiracQuality = nullptr;
  QCheckBox* CB_DiracFormant = nullptr;
  QPushButton* Btn_Preview = nullptr;
  TTagButton* Btn_Play = nullptr;  // Tag: 0 nothing to play, 1 ready, 2 playing
  QPushButton* Btn_Close = nullptr;
  TMMGauge* ProgressBar = nullptr;

  // The carrier during a render, then the looping preview stream; 0 when none.
  HSTREAM FPreviewStream = 0;
  // The rendered preview as a 16-bit stereo WAV image; the preview stream reads it in place.
  std::unique_ptr<QByteArray> FPreviewImage;
  bool FRendering = false;
  bool FCancelRequested = false;
  TPreviewRenderRecord FLastRender;

  void Btn_PreviewClick();
  void Btn_PlayClick();
  void Btn_CloseClick();

  // Renders the span into FPreviewImage; true when a playable preview is in FPreviewStream.
  bool RenderPreview();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  void StopPreview();
};
