// Songs remembered: when a song is left (another load, the end of the program), and
// when a marker or the loop is made or the tempo corrected, its loop, markers, corrected tempo,
// key, tempo step and engine are kept under its fingerprint; when it is loaded again,
// from wherever it now lies, its loop, markers and corrected tempo come back, and its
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
  memory.Cents = FCents;
  memory.TempoStep = FPendingTempoStep.value_or(FTempoStep);
  memory.UseDirac = FUseDirac;
  memory.SongBpm = FSongBpm.value_or(0.0f);
  WriteToStore([&](TMyRegistry& registry) { FSongMemories.Remember(registry, FSongId, memory); });
}

void TMainForm::RememberSongAtExit() {
  if (AudioPlayer->FPlaying) Btn_StopClick();
  RememberSong();
}

std::optional<TSongMemory> TMainForm::RecallSong(const QString& name) {
  FPendingTempoStep.reset();
  FSongBpm.reset();
  FSongBpmPending = false;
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
  if (memory.SongBpm > 0.0f) {  // a fact about the song, as its markers are
    FSongBpm = memory.SongBpm;
    FSongBpmPending = true;
  }
  if (!FRememberKeyAndTempo) return;
  if (memory.Transpose != 0 || memory.Cents != 0) {
    FTranspose = memory.Transpose;
    FCents = memory.Cents;
    L_Transpose->setText(QString::number(FTranspose));
    AudioPlayer->SetPitch(static_cast<float>(FTranspose + FCents / 100.0));
  }
  if (memory.TempoStep != 0) FPendingTempoStep = memory.TempoStep;
}

// The corrected tempo and the tempo step wait for the tempo label to show the
// detected tempo: the correction replaces it, and the steps are steps of the tempo
// the correction makes. A song whose detection found no tempo this time keeps its
// correction for the next load.
void TMainForm::ApplyPendingTempoStep() {
  if (!FSongLoaded) return;
  const QString caption = L_Tempo->text();
  if (caption == "-" || caption.endsWith('%')) return;
  if (FSongBpmPending) {
    FSongBpmPending = false;
    if (AudioPlayer->FBPMChannel != 0) AudioPlayer->SetSongTempo(*FSongBpm);
  }
  if (!FPendingTempoStep) return;
  const int step = *FPendingTempoStep;
  FPendingTempoStep.reset();
  SetTempoStep(step);
}
