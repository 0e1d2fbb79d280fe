// The transport: Play, the two-stage Stop, the 50 ms position display with the end
// of the song, and the track bar that shows the position and seeks.
#include <QComboBox>
#include <QLabel>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "TL_Main.h"
#include "engine/SongDecoder.h"
#include "engine/TL_AudioPlayer.h"
#include "forms.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/skin_palette.h"
#include "platform/widgets/skin_widgets.h"
#include "platform/widgets/thread_timer.h"
#include "ui/main/PositionText.h"
#include "ui/options/TL_Options.h"

namespace {

void EnableDevicePort(bool enabled) {
  if (OptionsForm) OptionsForm->CB_AudioPort->setEnabled(enabled);
}

}  // namespace

void TMainForm::AttachTrackBarChange(bool attached) {
  if (attached == trackBarChangeAttached_) return;
  if (attached)
    connect(TrackBar, &TMMBitmapSlider::changed, this, &TMainForm::TrackBarChange);
  else
    disconnect(TrackBar, &TMMBitmapSlider::changed, this, &TMainForm::TrackBarChange);
  trackBarChangeAttached_ = attached;
}

void TMainForm::Btn_PlayClick() {
  if (!FSongLoaded || !AudioPlayer->RestoreOutput()) return;
  Btn_Play->setCaptionColor(SkinColour::PlayingCaption);
  EnableDevicePort(false);
  AttachTrackBarChange(false);
  AudioPlayer->Play();
  QThread::msleep(300);
  MP3DisplayTimer->setEnabled(true);
}

void TMainForm::Btn_StopClick() {
  if (!FSongLoaded) return;
  if (AudioPlayer->FPlaying) {
    MP3DisplayTimer->setEnabled(false);
    AudioPlayer->Pause();
    Btn_Play->setCaptionColor(SkinColour::Caption);
    EnableDevicePort(true);
    AttachTrackBarChange(true);
    return;
  }
  AudioPlayer->Rewind();
  AudioPlayer->SetVolume(100);
  L_SongPosition->setText("0:00.00");
  TrackBar->setPosition(0);
}

void TMainForm::MP3DisplayTimerTimer() {
  // A tick handed over just before the timer was switched off is stale: the state
  // it would act on has been changed by whoever switched it off.
  if (!MP3DisplayTimer->enabled()) return;
  if (MP3DisplayTimer->Tag != 0) return;
  MP3DisplayTimer->Tag = 1;
  if (AudioPlayer->FPlaying) {
    // A read failure ends the song where it happened, told once; the rewind clears it.
    const bool readFailed = AudioPlayer->SongReadFailed();
    if (readFailed || !AudioPlayer->SongPlaying()) {
      MP3DisplayTimer->setEnabled(false);
      MP3DisplayTimer->Tag = 0;
      ReturnToStart();
      if (readFailed) ShowMessageBox(this, SongReadErrorText(), ApplicationTitle);
      return;
    }
    TrackBar->setPosition(AudioPlayer->PositionMs());
    UpdatePositionText();
  } else {
    MP3DisplayTimer->setEnabled(false);
    ReturnToStart();
  }
  MP3DisplayTimer->Tag = 0;
}

void TMainForm::ReturnToStart() {
  AudioPlayer->Stop();
  AudioPlayer->Play();
  AudioPlayer->Pause();
  AudioPlayer->Rewind();
  AudioPlayer->SetVolume(100);
  Btn_Play->setCaptionColor(SkinColour::Caption);
  L_SongPosition->setText("0:00.00");
  TrackBar->setToolTip("0 ms");
  TrackBar->setPosition(0);
  AttachTrackBarChange(true);
  EnableDevicePort(true);
}

void TMainForm::UpdatePositionText() {
  const QString text = FormatSongPosition(TrackBar->position());
  L_SongPosition->setText(text);
  TrackBar->setToolTip(text);
}

void TMainForm::TrackBarChange() {
  if (FSongLoaded) UpdatePositionText();
}

void TMainForm::TrackBarMouseDown() {
  if (!FSongLoaded) return;
  MP3DisplayTimer->setEnabled(false);
  if (AudioPlayer->FPlaying) {
    Btn_StopClick();
    FResumeAfterSeek = true;
  }
  AttachTrackBarChange(true);
}

void TMainForm::TrackBarMouseUp() {
  if (!FSongLoaded) {
    TrackBar->setPosition(0);
    return;
  }
  if (AudioPlayer->SongEnded()) {
    // The song ended under the press: return to its start as at every end of the
    // song, and drop the pending resume so the window waits for Play.
    FResumeAfterSeek = false;
    ReturnToStart();
    return;
  }
  // The track bar holds source milliseconds, as the engine's position does. A failed
  // seek is reported on the LQ engine only.
  if (!AudioPlayer->SeekTo(TrackBar->position()))
    ShowMessageBox(this, "Error setting position: " + TAudioPlayer::BASSErrorText(), ApplicationTitle);
  AudioPlayer->SetVolume(100);
  TrackBarChange();
  if (FResumeAfterSeek) {
    FResumeAfterSeek = false;
    Btn_PlayClick();
  }
}
