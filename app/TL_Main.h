// The main window: a frameless, skinned 518 x 150 window that owns the settings,
// the song state and every control of the transport, tempo and key.
//
// Its handlers live beside the subsystem they serve:
//   app/TL_Main.cpp             creation, settings, exit, frame, help and about
//   ui/main/MainLayout.cpp      building the controls
//   ui/main/SongIntake.cpp      LOAD, drops, the pending-song slot, OpenSong
//   ui/main/Transport.cpp       Play, Stop, the position display and the track bar
//   ui/main/TempoTranspose.cpp  tempo and transpose arrows and reset labels, cents
//   ui/main/KeyDisplay.cpp      the song's key and tuning in the display panel
//   ui/main/SaveSong.cpp        SAVE
//   ui/main/EngineReports.cpp   what the engine reports, shown in the window
//   ui/practice/                the practice strip that unfolds under the window
#pragma once

#include <QString>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "MyRegistry.h"
#include "app/RecentSongs.h"
#include "app/SongMemory.h"
#include "engine/PlayerHost.h"
#include "platform/system/float_mode.h"

class QLabel;
class SkinBitmapList;
class SkinPanel;
class SkinButton;
class SkinImage;
class TextButton;
class TMMBitmapSlider;
class TMMGauge;
class TVrTimer;
class TFileVersionInfo;
namespace tonalift::practice {
class PracticeStrip;
class StripToggle;
}  // namespace tonalift::practice

// The application title: caption of the program's message boxes.
extern const QString ApplicationTitle;

class TMainForm : public QWidget, public TPlayerHost {
  Q_OBJECT
 public:
  // argv-style arguments without the program path: arguments[0] is the first.
  explicit TMainForm(const QStringList& arguments, QWidget* parent = nullptr);
  ~TMainForm() override;

  // Settings, loaded once at creation and written through with WriteSetting.
  QString FAudioDeviceName;
  bool FDiracToUse = false;
  bool FDiracFormant = false;
  int FDiracLambda = 0;
  int FDiracQuality = 0;
  bool FDiracLiveChanges = false;  // HQ tempo and key changes without a pause
  QString FSourcePath;
  QString FDestinationPath;
  int FMP3BitrateIndex = 0;
  bool FPreserveID3v1Tag = false;
  bool FPreserveID3v2Tag = false;
  // Restore a song's key, tempo step and engine when it is loaded again (off: every
  // load starts from the song's own key and tempo on the engine chosen in Options).
  bool FRememberKeyAndTempo = false;

  // Song state.
  bool FPlayerCreated = false;
  QString FAutoloadFile;
  // The pending song came from the command line or a hand-over: a missing file is named
  // in a message (a dropped one that is gone by the tick is dropped silently).
  bool FAutoloadNamesMissing = false;
  bool FSongLoaded = false;
  QString FSongFile;
  bool FUseDirac = false;
  int FTempoStep = 0;
  int FTranspose = 0;
  int FCents = 0;  // fine tuning beside FTranspose, -50 to 50
  bool FResumeAfterSeek = false;

  // Recent songs (ui/main/RecentSongsMenu.cpp): the last ten loaded, offered by the
  // LOAD button's context menu and added to the desktop's recently-used list.
  TRecentSongs FRecentSongs;
  void AddRecentSong(const QString& path);
  void InstallRecentSongsMenu();

  // Songs remembered (ui/main/SongRecall.cpp): the loaded song's fingerprint, what is
  // known of every song, and a remembered tempo step waiting for the tempo detection.
  QString FSongId;
  TSongMemories FSongMemories;
  std::optional<int> FPendingTempoStep;
  // The loaded song's tempo as the user corrected it, and whether that correction,
  // remembered, still waits for the tempo detection to put it in place.
  std::optional<float> FSongBpm;
  bool FSongBpmPending = false;
  // Keeps the loaded song's loop, markers, key, tempo step and engine.
  void RememberSong();
  // At the program's end: the song paused first, so that it does not play on under
  // the warning of a failed write, then remembered.
  void RememberSongAtExit();
  // Before a load: what is remembered of `name`, and the engine it asks for.
  std::optional<TSongMemory> RecallSong(const QString& name);
  // After the load: the remembered loop and markers; with FRememberKeyAndTempo the
  // key at once and the tempo step once the tempo is detected.
  void RestoreSong(const TSongMemory& memory);
  void ApplyPendingTempoStep();

  std::unique_ptr<TMyRegistry> MyRegistry;
  std::unique_ptr<TFileVersionInfo> VersionInfo;
  std::unique_ptr<SkinBitmapList> MMBitmapList;

  // Top panel.
  SkinPanel* TopMMPanel = nullptr;
  QLabel* L_ProgramName = nullptr;
  TextButton* Btn_File = nullptr;
  TextButton* Btn_Save = nullptr;
  TextButton* Btn_Options = nullptr;
  TextButton* Btn_Help = nullptr;
  TextButton* Btn_About = nullptr;
  SkinImage* Img_Minimize = nullptr;
  SkinImage* Img_Exit = nullptr;

  // Body panel.
  SkinPanel* BodyMMPanel = nullptr;
  SkinButton* Btn_Play = nullptr;
  SkinButton* Btn_Stop = nullptr;
  SkinButton* Btn_HQPreview = nullptr;
  TMMBitmapSlider* TrackBar = nullptr;
  SkinPanel* MMPanelFill1 = nullptr;
  SkinPanel* MMPanelFill2 = nullptr;
  QLabel* L_SongPosition = nullptr;
  QLabel* L_Transpose = nullptr;
  QLabel* L_Tempo = nullptr;
  QLabel* L_NoSong = nullptr;   // "Load a song" over the position while no song is loaded
  QLabel* L_Engine = nullptr;   // "HQ" or "LQ": the engine the loaded song plays through
  TMMGauge* TempoGauge = nullptr;  // the tempo detection's progress, under the tempo label
  SkinButton* Btn_TempoUp = nullptr;
  SkinButton* Btn_TempoDown = nullptr;
  QLabel* L_TempoChange = nullptr;
  SkinButton* Btn_TransposeUp = nullptr;
  SkinButton* Btn_TransposeDown = nullptr;
  QLabel* L_TransposeChange = nullptr;
  SkinPanel* KeyPanel = nullptr;
  QLabel* L_Key = nullptr;
  QLabel* L_RecordedTuning = nullptr;
  TMMGauge* SaveTrackBar = nullptr;
  // The practice strip under the body panel (hidden while folded) and its toggle.
  tonalift::practice::PracticeStrip* Strip = nullptr;
  tonalift::practice::StripToggle* Btn_Strip = nullptr;

  QTimer* AutoloadTimer = nullptr;
  TVrTimer* MP3DisplayTimer = nullptr;

  // Settings and exit.
  void WriteSetting(const QString& name, const QVariant& value);
  // Opens the store as WriteSetting does, runs `write` on it, closes it.
  void WriteToStore(const std::function<void(TMyRegistry&)>& write);
  void Img_ExitClick();
  void PMF_ExitClick();

  // Frame, help and about.
  void TopMMPanelMouseDown(Qt::MouseButton button);
  void Img_MinimizeClick();
  void Btn_HelpClick();
  void Btn_AboutClick();
  void Btn_OptionsClick();

  // Song intake.
  void PMF_LoadClick();
  void PMF_SaveClick();
  void DropedFilesDropFiles(const QStringList& paths);
  void AutoloadTimerTimer();
  void OpenSong(const QString& name);
  // Closes the loaded song and returns the window to "no song" (after a device change).
  void UnloadSong();
  // Shows whether a song is loaded and, when one is, the engine it plays through.
  void ShowSongState();

  // Transport and position display.
  void Btn_PlayClick();
  void Btn_StopClick();
  void MP3DisplayTimerTimer();
  void ReturnToStart();
  void UpdatePositionText();
  void TrackBarChange();
  void TrackBarMouseDown();
  void TrackBarMouseUp();

  // Tempo and transpose.
  void Btn_TempoUpClick();
  void Btn_TempoDownClick();
  void L_TempoChangeClick();
  // The tempo `step` steps from the song's own at once, within the arrows' limits.
  void SetTempoStep(int step);
  void L_TempoDblClick();
  void L_TempoMouseEnter();
  // The detected tempo corrected by `ratio` (2 for a song found at half its tempo,
  // 0.5 for one found at twice it), while the song plays at its own tempo (step 0);
  // the song keeps the correction (FSongBpm).
  void ScaleSongTempo(double ratio);
  // The tempo label's context menu: the same two corrections.
  void InstallTempoCorrectionMenu();
  void Btn_TransposeUpClick();
  void Btn_TransposeDownClick();
  void L_TransposeChangeClick();
  // Fine tuning: `cents` up (down when negative) within -50..50, nothing beyond; and
  // the cents set outright (the tuning correction sets minus the recording's tuning).
  void TransposeCents(int cents);
  void SetCents(int cents);

  // The song's key and the recording's tuning (ui/main/KeyDisplay.cpp): the labels
  // shown again after every change of key; a click on the tuning plays the song at
  // A = 440 Hz in the key shown.
  void ShowKey();
  void L_RecordedTuningClick();

  // HQ preview.
  void Btn_PreviewClick();

  // Single instance.
  void HandleSecondInstance();

  // What the engine reports.
  void PlayerCreated() override;
  void FloatStreamsUnsupported() override;
  void ShowTempoText(const QString& text) override;
  void ShowTempoProgress(float percent) override;
  void ShowSongKey(const KeyEstimate& key) override;
  void ConversionStarted(std::int64_t lengthMs) override;
  void ConversionProgress(std::int64_t doneMs) override;
  void ConversionEnded() override;
  void PausePlayback() override;
  void ShowEngineMessage(const TEngineMessage& message) override;
  // The settings a load hands to the engine.
  TSongSettings SongSettings() const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  FloatMode SavedFPUControlWord;
  QTimer* SnapTimer = nullptr;  // snaps to the screen edges once a move pauses
  void SnapToScreenEdges();
  void FormCreate(const QStringList& arguments);
  void FormDestroy();
  void LoadSettings();
  void BuildLayout();
  void AttachTrackBarChange(bool attached);
  bool trackBarChangeAttached_ = false;
};
