// Tempo and key: the arrow buttons and reset labels, with the step limits of both
// engines, and the fine tuning in cents beside the semitones. The HQ engine is paused
// around every change and resumed after it, unless its changes are made without a
// pause (an option); clicks that come while a paused change is applied are folded
// into one more change.
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "TL_Main.h"
#include "engine/TL_AudioPlayer.h"
#include "forms.h"

namespace {

// The nearest whole BPM, ties to even, as the base of the LQ limits.
std::int64_t RoundedBpm() { return static_cast<std::int64_t>(std::nearbyint(AudioPlayer->FBPM)); }

constexpr int kMaxCents = 50;

// Hands the key to the engine: the semitones with the cents as their fraction.
void ApplyPitch(const TMainForm* form) {
  AudioPlayer->SetPitch(static_cast<float>(form->FTranspose + form->FCents / 100.0));
}

bool TempoControlsReady(const TMainForm* form) {
  // The tempo label shows "-" from a load until detection starts and a percentage
  // while it runs; only once it shows a tempo does FBPM belong to this song. The
  // value check keeps a zero or invalid FBPM out of every division.
  if (!form->FSongLoaded) return false;
  const QString caption = form->L_Tempo->text();
  if (caption == "-" || caption.endsWith('%')) return false;
  return AudioPlayer->FBPM > 0.0f;
}

// Hands the current step to the engine: a time factor for HQ, a percentage for LQ.
void ApplyTempoStep(const TMainForm* form) {
  const double bpm = AudioPlayer->FBPM;
  if (form->FUseDirac)
    AudioPlayer->SetTempo(static_cast<float>(bpm / (bpm + form->FTempoStep)));
  else
    AudioPlayer->SetTempo(static_cast<float>(form->FTempoStep * 100.0 / bpm));
  AudioPlayer->ShowTempo();
}

enum class Control { Key, Tempo };

// Playing on after a change is no new start: no count-in before it, unless the change
// came while the count-in clicked; then it counts in again from its start, so that the
// song still comes in on the beat after the last click.
void ResumeAfterChange(TMainForm* form, bool countingIn) {
  if (countingIn) {
    form->Btn_PlayClick();
    return;
  }
  const int bars = AudioPlayer->CountInBars();
  AudioPlayer->SetCountIn(0, AudioPlayer->CountInEveryPass());
  form->Btn_PlayClick();
  AudioPlayer->SetCountIn(bars, AudioPlayer->CountInEveryPass());
}

void HandOver(const TMainForm* form, Control control) {
  if (control == Control::Key)
    ApplyPitch(form);
  else
    ApplyTempoStep(form);
}

// A paused HQ change under way, and what the clicks folded into it moved since.
struct {
  bool applying = false;
  bool key = false;
  bool tempo = false;
} Folded;

// Steps the key or the tempo (`step` moves the window's values and their label) and
// hands them to the engine. With the HQ engine playing and changes made with a pause,
// the song is paused around the hand-over. The pause's waits hold back the clicks
// that come meanwhile; they are let in once it has resumed, each steps its value at
// once, and all of them go to the engine together in one more paused change, so
// quick clicks cost two pauses, not one each.
template <typename Step>
void ChangeKeyOrTempo(TMainForm* form, Control control, Step step) {
  step();
  if (Folded.applying) {
    (control == Control::Key ? Folded.key : Folded.tempo) = true;
    return;
  }
  if (!(form->FUseDirac && AudioPlayer->FPlaying && !AudioPlayer->FDiracLiveChanges)) {
    HandOver(form, control);
    return;
  }
  Folded.applying = true;
  const quint64 load = AudioPlayer->LoadCount();
  bool key = control == Control::Key, tempo = control == Control::Tempo;
  while (key || tempo) {
    // The song may have been paused by a click let in: then it stays paused.
    const bool resume = AudioPlayer->FPlaying;
    const bool countingIn = resume && AudioPlayer->CountInPending();
    if (resume) form->Btn_StopClick();
    if (key) HandOver(form, Control::Key);
    if (tempo) HandOver(form, Control::Tempo);
    if (resume) ResumeAfterChange(form, countingIn);
    Folded.key = Folded.tempo = false;
    QCoreApplication::processEvents();
    // A song loaded meanwhile starts from its own key and tempo.
    if (AudioPlayer->LoadCount() != load || !form->FSongLoaded) break;
    key = Folded.key;
    tempo = Folded.tempo;
  }
  Folded.applying = false;
}

// A detected tempo can be discarded while no step is applied. While detection runs
// its channel is already held; discarding it then would free the channel under the
// running detection.
bool DetectedTempoDiscardable(const TMainForm* form) {
  if (form->L_Tempo->text().endsWith('%')) return false;
  return AudioPlayer->FBPMChannel != 0 && form->FTempoStep == 0;
}

// A detected tempo can be corrected while it is shown and no step is applied.
bool DetectedTempoCorrectable(const TMainForm* form) {
  return TempoControlsReady(form) && DetectedTempoDiscardable(form);
}

}  // namespace

void TMainForm::Btn_TempoDownClick() {
  if (!TempoControlsReady(this)) return;
  if (FUseDirac) {
    if (!(FTempoStep > -static_cast<double>(AudioPlayer->FBPM) / 2.0)) return;
  } else {
    const std::int64_t lowest = -RoundedBpm() / 3;
    if (!(FTempoStep > lowest)) return;
  }
  ChangeKeyOrTempo(this, Control::Tempo, [this] { --FTempoStep; });
}

void TMainForm::Btn_TempoUpClick() {
  if (!TempoControlsReady(this)) return;
  if (FUseDirac) {
    if (!(FTempoStep < static_cast<double>(AudioPlayer->FBPM))) return;
  } else {
    const std::int64_t highest = RoundedBpm() * 3 / 4;
    if (!(FTempoStep < highest)) return;
  }
  ChangeKeyOrTempo(this, Control::Tempo, [this] { ++FTempoStep; });
}

void TMainForm::SetTempoStep(int step) {
  if (!TempoControlsReady(this)) return;
  // Within the limits of the arrow buttons: the furthest steps they reach.
  const double bpm = AudioPlayer->FBPM;
  const double lowest = FUseDirac ? std::floor(-bpm / 2.0) : double(-RoundedBpm() / 3);
  const double highest = FUseDirac ? std::ceil(bpm) : double(RoundedBpm() * 3 / 4);
  step = int(std::clamp(double(step), lowest, highest));
  if (step == FTempoStep) return;
  ChangeKeyOrTempo(this, Control::Tempo, [this, step] { FTempoStep = step; });
}

void TMainForm::L_TempoChangeClick() {
  if (!TempoControlsReady(this)) return;
  // Step 0 hands over exactly 1.0 (HQ) or 0 percent (LQ).
  ChangeKeyOrTempo(this, Control::Tempo, [this] { FTempoStep = 0; });
}


void TMainForm::L_TempoDblClick() {
  if (DetectedTempoDiscardable(this) && AudioPlayer->FBPM != 100.0f) {
    AudioPlayer->ResetBPM();
    FSongBpm.reset();
  }
}

void TMainForm::ScaleSongTempo(double ratio) {
  if (!DetectedTempoCorrectable(this)) return;
  const float bpm = static_cast<float>(AudioPlayer->FBPM * ratio);
  if (!AudioPlayer->SetSongTempo(bpm)) return;
  FSongBpm = bpm;
  RememberSong();  // stored at once, as a marker is, not only when the song is left
}

void TMainForm::InstallTempoCorrectionMenu() {
  L_Tempo->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(L_Tempo, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    const bool correctable = DetectedTempoCorrectable(this);
    QMenu menu(L_Tempo);
    menu.addAction("Twice the detected tempo (*)", [this] { ScaleSongTempo(2.0); })->setEnabled(correctable);
    menu.addAction("Half the detected tempo (/)", [this] { ScaleSongTempo(0.5); })->setEnabled(correctable);
    menu.exec(L_Tempo->mapToGlobal(at));
  });
}

void TMainForm::L_TempoMouseEnter() {
  L_Tempo->setCursor(DetectedTempoDiscardable(this) ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TMainForm::Btn_TransposeDownClick() {
  if (!FSongLoaded || FTranspose <= -12) return;
  ChangeKeyOrTempo(this, Control::Key, [this] {
    --FTranspose;
    L_Transpose->setText(QString::number(FTranspose));
  });
  ShowKey();
}

void TMainForm::Btn_TransposeUpClick() {
  if (!FSongLoaded || FTranspose >= 12) return;
  ChangeKeyOrTempo(this, Control::Key, [this] {
    ++FTranspose;
    L_Transpose->setText(QString::number(FTranspose));
  });
  ShowKey();
}

void TMainForm::L_TransposeChangeClick() {
  if (!FSongLoaded) return;
  ChangeKeyOrTempo(this, Control::Key, [this] {
    L_Transpose->setText("0");
    FTranspose = 0;
    FCents = 0;
  });
  ShowKey();
}

void TMainForm::TransposeCents(int cents) {
  const int target = FCents + cents;
  if (!FSongLoaded || target < -kMaxCents || target > kMaxCents) return;
  SetCents(target);
}

void TMainForm::SetCents(int cents) {
  if (!FSongLoaded) return;
  ChangeKeyOrTempo(this, Control::Key, [this, cents] { FCents = std::clamp(cents, -kMaxCents, kMaxCents); });
  ShowKey();
}
