// Songs remembered: when a song is left (another load, the end of the program) its
// loop, markers, key, tempo step and engine are kept under its fingerprint; when it
// is loaded again, from wherever it now lies, its loop and markers come back, and its
// key, tempo step and engine too when Options asks for that.
#include <QLabel>

#include "TL_Main.h"
#include "engine/SongFingerprint.h"
#include "engine/TL_AudioPlayer.h"
#include "forms.h"

void TMainForm::RememberSong() {
  if (!FSongLoaded || FSongId.isEmpty()) return;
  TSongMemory memory;
  memory.LoopStartMs = AudioPlayer->LoopStartMs();
  memory.LoopEndMs = AudioPlayer->LoopEndMs();
  memory.LoopOn = AudioPlayer->LoopOn();
  memory.Markers = AudioPlayer->FMarkers.List();
  memory.Transpose = FTranspose;
  memory.TempoStep = FPendingTempoStep.value_or(FTempoStep);
  memory.UseDirac = FUseDirac;
  WriteToStore([&](TMyRegistry& registry) { FSongMemories.Remember(registry, FSongId, memory); });
}

std::optional<TSongMemory> TMainForm::RecallSong(const QString& name) {
  FPendingTempoStep.reset();
  FSongId = SongFingerprint(name);
  std::optional<TSongMemory> memory = FSongMemories.Find(FSongId);
  // The HQ engine only on a device that can play it.
  if (memory && FRememberKeyAndTempo) FUseDirac = memory->UseDirac && AudioPlayer->FFloatSupported;
  return memory;
}

void TMainForm::RestoreSong(const TSongMemory& memory) {
  AudioPlayer->FMarkers.Set(memory.Markers);
  if (memory.LoopStartMs >= 0) AudioPlayer->SetLoopStart(memory.LoopStartMs);
  if (memory.LoopEndMs >= 0) AudioPlayer->SetLoopEnd(memory.LoopEndMs);
  if (memory.LoopOn && AudioPlayer->SetLoopOn(true)) AudioPlayer->SeekTo(memory.LoopStartMs);
  if (!FRememberKeyAndTempo) return;
  if (memory.Transpose != 0) {
    FTranspose = memory.Transpose;
    L_Transpose->setText(QString::number(FTranspose));
    AudioPlayer->SetPitch(static_cast<float>(FTranspose));
  }
  if (memory.TempoStep != 0) FPendingTempoStep = memory.TempoStep;
}

// The tempo step waits for the tempo label to show the detected tempo: the steps
// are steps of that tempo.
void TMainForm::ApplyPendingTempoStep() {
  if (!FPendingTempoStep || !FSongLoaded) return;
  const QString caption = L_Tempo->text();
  if (caption == "-" || caption.endsWith('%')) return;
  const int step = *FPendingTempoStep;
  FPendingTempoStep.reset();
  SetTempoStep(step);
}
