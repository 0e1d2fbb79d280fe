/*
 * Drives playback, seeking, key and tempo through the main window's own click and track bar
 * handlers, while loop, count-in and voice reduction calls go straight to AudioPlayer. Song times
 * are the track bar's position and maximum taken as milliseconds, so seeks and loop marks share
 * one scale. Setting a mark or switching the loop ends in RememberSong, once the player has the
 * new value.
 */
#include "ui/main/PlayerActions.h"

#include <algorithm>

#include "app/TL_Main.h"
#include "engine/TL_AudioPlayer.h"
#include "app/forms.h"
#include "platform/widgets/skin_widgets.h"

namespace tonalift::ui {

bool isPlaying(const TMainForm& form) { return form.FSongLoaded && AudioPlayer && AudioPlayer->FPlaying; }

void playPause(TMainForm& form) {
  if (isPlaying(form))
    form.Btn_StopClick();
  else
    form.Btn_PlayClick();
}

void play(TMainForm& form) {
  if (!isPlaying(form)) form.Btn_PlayClick();
}

void pause(TMainForm& form) {
  if (isPlaying(form)) form.Btn_StopClick();
}

void stop(TMainForm& form) {
  pause(form);
  form.Btn_StopClick();
}

void seekTo(TMainForm& form, std::int64_t milliseconds) {
  if (!form.FSongLoaded) return;
  const std::int64_t target = std::clamp<std::int64_t>(milliseconds, 0, lengthMs(form));
  // Press, move, release, in the order of a real drag: the release handler must find the new
  // position already set.
  form.TrackBarMouseDown();
  form.TrackBar->setPosition(static_cast<int>(target));
  form.TrackBarMouseUp();
}

// seekTo cuts a sum outside the song: at 3000 ms, a step of -5000 gives -2000 and lands on 0.
void seekBy(TMainForm& form, std::int64_t milliseconds) { seekTo(form, positionMs(form) + milliseconds); }

std::int64_t positionMs(const TMainForm& form) { return form.FSongLoaded ? form.TrackBar->position() : 0; }

std::int64_t lengthMs(const TMainForm& form) { return form.FSongLoaded ? form.TrackBar->maximum() : 0; }

void backToSongKeyAndTempo(TMainForm& form) {
  if (!form.FSongLoaded) return;
  if (form.FTranspose != 0 || form.FCents != 0) form.L_TransposeChangeClick();
  if (form.FTempoStep != 0) form.L_TempoChangeClick();
}

// A loop's marks and whether it is on are stored at once, as markers are, so that a
// killed or crashed program keeps them (one write per press or drag).
void markLoopStart(TMainForm& form) {
  if (!form.FSongLoaded) return;
  AudioPlayer->SetLoopStart(positionMs(form));
  form.RememberSong();
}

void markLoopEnd(TMainForm& form) {
  if (!form.FSongLoaded) return;
  AudioPlayer->SetLoopEnd(positionMs(form));
  form.RememberSong();
}

void cycleCountIn(TMainForm&) {
  // With a maximum of two bars the count runs 0, 1, 2, then (2 + 1) % 3 = 0.
  AudioPlayer->SetCountIn((AudioPlayer->CountInBars() + 1) % (TAudioPlayer::kMaxCountInBars + 1),
                          AudioPlayer->CountInEveryPass());
}

void toggleCountInEveryPass(TMainForm&) {
  AudioPlayer->SetCountIn(AudioPlayer->CountInBars(), !AudioPlayer->CountInEveryPass());
}

void toggleVoiceReduction(TMainForm& form) {
  if (form.FSongLoaded) AudioPlayer->SetVoiceReduction(!AudioPlayer->VoiceReductionOn());
}

void toggleRenderedLoop(TMainForm& form) {
  AudioPlayer->SetLoopRendered(!AudioPlayer->LoopRenderedOn(), kDiracLambdaPreview + std::clamp(form.FDiracLambda, 0, 5),
                               kDiracQualityPreview + std::clamp(form.FDiracQuality, 0, 3));
}

void toggleLoop(TMainForm& form) {
  if (!form.FSongLoaded) return;
  if (AudioPlayer->LoopOn()) {
    AudioPlayer->SetLoopOn(false);
    form.RememberSong();
    return;
  }
  // When the player refuses the loop, nothing is stored and the song stays where it is.
  if (!AudioPlayer->SetLoopOn(true)) return;
  form.RememberSong();
  const std::int64_t at = positionMs(form);
  // B itself counts as outside: with a loop from 10000 to 20000, a song at 20000 moves to 10000,
  // one at 19999 stays.
  if (at < AudioPlayer->LoopStartMs() || at >= AudioPlayer->LoopEndMs()) seekTo(form, AudioPlayer->LoopStartMs());
}

void openSong(TMainForm& form, const QString& path) { form.DropedFilesDropFiles({path}); }

}  // namespace tonalift::ui
