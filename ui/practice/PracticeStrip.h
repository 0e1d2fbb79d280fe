// The practice strip that unfolds under the main window: the song's name, length and
// time left, the count-in set, the waveform overview with the loop and the markers, and the buttons
// that mark A and B, loop, add and walk the markers, and take the voice out. While it is shown it follows
// the engine every 50 ms.
#pragma once

#include <QString>
#include <QTimer>
#include <cstdint>

#include "platform/widgets/skin_widgets.h"

class QLabel;
class QLineEdit;
class TMainForm;

namespace tonalift::practice {

class WaveformView;

class PracticeStrip : public SkinPanel {
  Q_OBJECT
 public:
  PracticeStrip(TMainForm& form, const SkinBitmapList& skin);
  static constexpr int kHeight = 140;

  // Reads the song, the position, the loop and the markers from the engine.
  void refresh();
  // Shows the name input for a marker at the song's position now, "Marker N" offered.
  void askMarkerName();

  QLabel* L_Title = nullptr;
  QLabel* L_Artist = nullptr;
  QLabel* L_CountIn = nullptr;  // the count-in set, empty while it is off
  QLabel* L_Length = nullptr;
  QLabel* L_TimeLeft = nullptr;
  QLineEdit* E_MarkerName = nullptr;
  WaveformView* Waveform = nullptr;
  SkinButton* Btn_SetA = nullptr;
  SkinButton* Btn_SetB = nullptr;
  SkinButton* Btn_Loop = nullptr;
  SkinButton* Btn_AddMarker = nullptr;
  SkinButton* Btn_PreviousMarker = nullptr;
  SkinButton* Btn_NextMarker = nullptr;
  SkinButton* Btn_VoiceCut = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void build(const SkinBitmapList& skin);
  void connectControls();
  void showSongName();
  void showVoiceCut(bool loaded);
  void takeMarkerName();
  // Marks A or B at the song's position, on a beat unless Alt or Shift is held.
  void markHere(bool start);
  TMainForm& form_;
  QTimer refreshTimer_;
  quint64 songShown_ = 0;  // the engine's load count whose name is shown
  bool loadedShown_ = false;
  QString fileShown_;  // the window's song file then: a load that converts runs events before it names its file
  std::int64_t markerAtMs_ = 0;
};

}  // namespace tonalift::practice
