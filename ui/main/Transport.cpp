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
#include "engine/StretchCalls.h"
#include "engine/TL_AudioPlayer.h"
#include "forms.h"
#include "platform/audio/audio_layer.h"
#include "platform/stretch/dirac.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/skin_widgets.h"
#include "platform/widgets/thread_timer.h"
#include "ui/options/TL_Options.h"

namespace {

void EnableDevicePort(bool enabled) {
  if (OptionsForm) OptionsForm->CB_AudioPort->setEnabled(enabled);
}

// Moves a time-stretch path to a byte position of its decode channel and drops
// what its instance had buffered; the instance reads ahead from there, so that its
// first block costs the playback thread no more than any other. Only while the
// carrier is paused or stopped.
void RepositionDiracPath(HSTREAM decode, DiracInstance* instance, QWORD bytes) {
  BASS_ChannelSetPosition(decode, bytes, BASS_POS_BYTE);
  if (instance) {
    DiracReset(true, instance);
    GuardedDiracPrepare(instance);
  }
}

// Minutes, seconds and hundredths (cut, not rounded); the minutes are held in
// 8 bits, so 256 minutes and more wrap.
QString FormatSongPosition(int milliseconds) {
  const int p = std::max(milliseconds, 0);
  const QString hundredths = QString::number(p % 1000).rightJustified(3, '0').left(2);
  const int seconds = (p % 60000) / 1000;
  const std::uint8_t minutes = static_cast<std::uint8_t>(p / 60000);
  return QString::number(minutes) + (seconds < 10 ? ":0" : ":") + QString::number(seconds) + "." + hundredths;
}

// The song's file could not be read on while it played: its channels stopped early
// (HQ: either side's decode channel; LQ: the tempo stream's source).
bool SongReadFailed(const TMainForm* form) {
  if (form->FUseDirac)
    return BASS_ChannelReadFailed(AudioPlayer->FDecodeLeft) || BASS_ChannelReadFailed(AudioPlayer->FDecodeRight);
  return BASS_ChannelReadFailed(AudioPlayer->FOutStream);
}

// Puts the song back to its start on the channels that hold its position.
void RewindChannels(const TMainForm* form) {
  if (form->FUseDirac) {
    RepositionDiracPath(AudioPlayer->FDecodeLeft, DiracLeft, 0);
    if (AudioPlayer->FChannels == 2) RepositionDiracPath(AudioPlayer->FDecodeRight, DiracRight, 0);
  } else {
    BASS_ChannelSetPosition(AudioPlayer->FOutStream, 0, BASS_POS_BYTE);
  }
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
  Btn_Play->setCaptionColor(Qt::red);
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
    Btn_Play->setCaptionColor(Qt::white);
    EnableDevicePort(true);
    AttachTrackBarChange(true);
    return;
  }
  RewindChannels(this);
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
    const HSTREAM reference = FUseDirac ? AudioPlayer->FDecodeLeft : AudioPlayer->FOutStream;
    // A read failure ends the song where it happened, told once; the rewind clears it.
    const bool readFailed = SongReadFailed(this);
    if (readFailed || BASS_ChannelIsActive(reference) != BASS_ACTIVE_PLAYING) {
      MP3DisplayTimer->setEnabled(false);
      MP3DisplayTimer->Tag = 0;
      ReturnToStart();
      if (readFailed) ShowMessageBox(this, SongReadErrorText(), ApplicationTitle);
      return;
    }
    const QWORD bytes = BASS_ChannelGetPosition(reference, BASS_POS_BYTE);
    const double milliseconds = BASS_ChannelBytes2Seconds(reference, bytes) * 1000.0;
    TrackBar->setPosition(static_cast<int>(std::nearbyint(milliseconds)));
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
  RewindChannels(this);
  AudioPlayer->SetVolume(100);
  Btn_Play->setCaptionColor(Qt::white);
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
  const HSTREAM reference = FUseDirac ? AudioPlayer->FDecodeLeft : AudioPlayer->FOutStream;
  if (BASS_ChannelIsActive(reference) == BASS_ACTIVE_STOPPED) {
    // The song ended under the press: return to its start as at every end of the
    // song, and drop the pending resume so the window waits for Play.
    FResumeAfterSeek = false;
    ReturnToStart();
    return;
  }
  if (FUseDirac) {
    const double seconds = TrackBar->position() / 1000.0;
    RepositionDiracPath(AudioPlayer->FDecodeLeft, DiracLeft,
                        BASS_ChannelSeconds2Bytes(AudioPlayer->FDecodeLeft, seconds));
    if (AudioPlayer->FChannels == 2) {
      const double rightSeconds = TrackBar->position() / 1000.0;
      RepositionDiracPath(AudioPlayer->FDecodeRight, DiracRight,
                          BASS_ChannelSeconds2Bytes(AudioPlayer->FDecodeRight, rightSeconds));
    }
  } else {
    // The track bar holds source milliseconds, and the tempo stream's position is
    // the source position, so the seek goes to the released position as it is.
    const double seconds = TrackBar->position() / 1000.0;
    const QWORD bytes = BASS_ChannelSeconds2Bytes(AudioPlayer->FOutStream, seconds);
    if (!BASS_ChannelSetPosition(AudioPlayer->FOutStream, bytes, BASS_POS_BYTE))
      ShowMessageBox(this, "Error setting position: " + TAudioPlayer::BASSErrorText(), ApplicationTitle);
  }
  AudioPlayer->SetVolume(100);
  TrackBarChange();
  if (FResumeAfterSeek) {
    FResumeAfterSeek = false;
    Btn_PlayClick();
  }
}
