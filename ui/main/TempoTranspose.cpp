// Tempo and key: the arrow buttons and reset labels, with the step limits of both
// engines, and the fine tuning in cents beside the semitones. The HQ engine is paused
// around every change and resumed after it.
#include <QLabel>
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "TL_Main.h"
#include "engine/TL_AudioPlayer.h"
#include "forms.h"

namespace {

// Runs a change with the HQ engine paused around it when it was playing.
template <typename Change>
void WithHqPause(TMainForm* form, Change change) {
  const bool resume = form->FUseDirac && AudioPlayer->FPlaying;
  if (resume) form->Btn_StopClick();
  change();
  if (!resume) return;
  // Playing on after a change is no new start: no count-in before it.
  const int bars = AudioPlayer->CountInBars();
  AudioPlayer->SetCountIn(0, AudioPlayer->CountInEveryPass());
  form->Btn_PlayClick();
  AudioPlayer->SetCountIn(bars, AudioPlayer->CountInEveryPass());
}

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

// A detected tempo can be discarded while no step is applied. While detection runs
// its channel is already held; discarding it then would free the channel under the
// running detection.
bool DetectedTempoDiscardable(const TMainForm* form) {
  if (form->L_Tempo->text().endsWith('%')) return false;
  return AudioPlayer->FBPMChannel != 0 && form->FTempoStep == 0;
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
  WithHqPause(this, [this] {
    --FTempoStep;
    ApplyTempoStep(this);
  });
}

void TMainForm::Btn_TempoUpClick() {
  if (!TempoControlsReady(this)) return;
  if (FUseDirac) {
    if (!(FTempoStep < static_cast<double>(AudioPlayer->FBPM))) return;
  } else {
    const std::int64_t highest = RoundedBpm() * 3 / 4;
    if (!(FTempoStep < highest)) return;
  }
  WithHqPause(this, [this] {
    ++FTempoStep;
    ApplyTempoStep(this);
  });
}

void TMainForm::SetTempoStep(int step) {
  if (!TempoControlsReady(this)) return;
  // Within the limits of the arrow buttons: the furthest steps they reach.
  const double bpm = AudioPlayer->FBPM;
  const double lowest = FUseDirac ? std::floor(-bpm / 2.0) : double(-RoundedBpm() / 3);
  const double highest = FUseDirac ? std::ceil(bpm) : double(RoundedBpm() * 3 / 4);
  step = int(std::clamp(double(step), lowest, highest));
  if (step == FTempoStep) return;
  WithHqPause(this, [this, step] {
    FTempoStep = step;
    ApplyTempoStep(this);
  });
}

void TMainForm::L_TempoChangeClick() {
  if (!TempoControlsReady(this)) return;
  WithHqPause(this, [this] {
    FTempoStep = 0;
    if (FUseDirac)
      AudioPlayer->SetTempo(1.0f);
    else
      AudioPlayer->SetTempo(0.0f);
    AudioPlayer->ShowTempo();
  });
}


void TMainForm::L_TempoDblClick() {
  if (DetectedTempoDiscardable(this) && AudioPlayer->FBPM != 100.0f) AudioPlayer->ResetBPM();
}

void TMainForm::L_TempoMouseEnter() {
  L_Tempo->setCursor(DetectedTempoDiscardable(this) ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TMainForm::Btn_TransposeDownClick() {
  if (!FSongLoaded || FTranspose <= -12) return;
  WithHqPause(this, [this] {
    --FTranspose;
    L_Transpose->setText(QString::number(FTranspose));
    ApplyPitch(this);
  });
  ShowKey();
}

void TMainForm::Btn_TransposeUpClick() {
  if (!FSongLoaded || FTranspose >= 12) return;
  WithHqPause(this, [this] {
    ++FTranspose;
    L_Transpose->setText(QString::number(FTranspose));
    ApplyPitch(this);
  });
  ShowKey();
}

void TMainForm::L_TransposeChangeClick() {
  if (!FSongLoaded) return;
  WithHqPause(this, [this] {
    L_Transpose->setText("0");
    FTranspose = 0;
    FCents = 0;
    AudioPlayer->SetPitch(0.0f);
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
  WithHqPause(this, [this, cents] {
    FCents = std::clamp(cents, -kMaxCents, kMaxCents);
    ApplyPitch(this);
  });
  ShowKey();
}
