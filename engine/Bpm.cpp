// BPM detection once per load on a decoding channel of its own, and the tempo label:
// progress while it runs, then the song's tempo at the current speed. The same pass
// gives the waveform overview and the beats (engine/Overview.cpp) and the song's key
// and tuning (engine/KeyFeed.h).
#include <QCoreApplication>
#include <QFile>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/KeyFeed.h"
#include "engine/TL_AudioPlayer.h"
#include "engine/TempoAnalysis.h"

namespace {

constexpr float kNoBpm = 100.0f;
// A corrected tempo's ceiling: the label has room for three digits.
constexpr float kHighestCorrectedBpm = 999.0f;

// The engine whose detection is running, for the progress procedure.
TAudioPlayer* DetectingPlayer = nullptr;

// The beats the detection found (seconds, ascending), in song milliseconds, for a song
// at `bpm`: where that is a whole multiple of the beats' own tempo (a tempo found at
// half the song's, corrected), the beats between them are put in, evenly spaced.
// Otherwise they stay as found: at a tempo half theirs every beat found is still on a
// beat or half-beat of the song.
std::vector<std::int64_t> BeatsAt(double bpm, const std::vector<double>& found) {
  std::vector<std::int64_t> beats;
  for (double beat : found) beats.push_back(MillisecondsOf(beat));
  if (found.size() < 2) return beats;
  std::vector<double> gaps;
  for (std::size_t i = 1; i < found.size(); ++i) gaps.push_back(found[i] - found[i - 1]);
  std::nth_element(gaps.begin(), gaps.begin() + std::ptrdiff_t(gaps.size() / 2), gaps.end());
  const double multiple = bpm * gaps[gaps.size() / 2] / 60.0;
  const long parts = std::lround(multiple);
  if (parts < 2 || std::fabs(multiple - double(parts)) > 0.1) return beats;
  beats.clear();
  for (std::size_t i = 0; i + 1 < found.size(); ++i)
    for (long part = 0; part < parts; ++part)
      beats.push_back(MillisecondsOf(found[i] + (found[i + 1] - found[i]) * double(part) / double(parts)));
  beats.push_back(MillisecondsOf(found.back()));
  return beats;
}

// A whole number, halves to even, without a "-0".
QString Rounded(double value) { return QString::number(ShownTempo(value), 'f', 0); }

}  // namespace

void TAudioPlayer::SetTempoLabel(const QString& text) {
  if (FHost) FHost->ShowTempoText(text);
}

void BPMProgress(DWORD channel, float percent) {
  TAudioPlayer* player = DetectingPlayer;
  // Only the detection of the song still loaded writes the label.
  if (player && player->FBPMChannel == channel && channel != 0) {
    player->SetTempoLabel(Rounded(percent) + QLatin1Char('%'));
    if (player->FHost) player->FHost->ShowTempoProgress(percent);
  }
  QCoreApplication::processEvents();
}

void TAudioPlayer::BPMTimerTimer() {
  if (!FBassReady) return;
  // An earlier song's detection, released, still waits to return from the event loop
  // this tick runs in; the timer stays on and tries again on its next tick.
  if (FBPMDetecting) return;
  BPMTimer->stop();
  ReleaseBPM();
  const QByteArray path = QFile::encodeName(FSongFile);
  FBPMChannel = BASS_StreamCreateFile(false, path.constData(), 0, 0, BASS_STREAM_DECODE);
  const DWORD channel = FBPMChannel;
  const quint64 run = FBPMRun;

  TAudioPlayer* const outer = DetectingPlayer;
  DetectingPlayer = this;
  FBPMDetecting = true;
  float bpm;
  HDSP overview = 0;
  TKeyFeed key(channel);
  try {
    overview = BeginOverview(channel);
    bpm = DetectSongTempo(channel, FSongLength, &BPMProgress);
  } catch (...) {
    bpm = -1.0f;
  }
  FBPMDetecting = false;
  DetectingPlayer = outer;

  // Released meanwhile (a new load or a reset), which also ended the detection: the
  // result belongs to no one.
  if (run != FBPMRun) return;
  EndOverview(channel, overview);
  if (key.InOrder() && !BASS_ChannelReadFailed(channel)) {
    FSongKey = key.Finish();
    if (FHost) FHost->ShowSongKey(FSongKey);
  }
  FBPM = bpm;
  if (!IsSongTempo(FBPM)) {
    BASS_FX_BPM_Free(channel);
    FBPMChannel = 0;
    FBPM = kNoBpm;
  }
  ShowTempo();
}

void TAudioPlayer::ShowTempo() {
  if (FUseDirac) {
    SetTempoLabel(Rounded(double(FBPM) / FTimeFactor));
  } else if (FBPMChannel != 0) {
    const float percent = float(double(BASS_FX_TempoGetRateRatio(FOutStream)) * 100.0);
    SetTempoLabel(Rounded(BASS_FX_BPM_Translate(FBPMChannel, percent, BASS_FX_BPM_TRAN_PERCENT2)));
  } else {
    SetTempoLabel(Rounded(std::nearbyint(FTempoPercent) + 100.0));
  }
}

bool TAudioPlayer::SetSongTempo(float bpm) {
  if (FBPMDetecting || !IsSongTempo(bpm) || bpm > kHighestCorrectedBpm) return false;
  if (!tonalift::audio::setDetectedBpm(FBPMChannel, bpm)) return false;
  FBPM = bpm;
  FBeatsMs = BeatsAt(bpm, tonalift::audio::bpmBeatTimes(FBPMChannel));
  ShowTempo();
  return true;
}

void TAudioPlayer::ResetBPM() {
  ReleaseBPM();
  FBPM = kNoBpm;
  ShowTempo();
}

// Freeing the channel of a running detection (from a handler its progress let run)
// ends that detection at its next progress report.
void TAudioPlayer::ReleaseBPM() {
  ++FBPMRun;
  if (FBPMChannel != 0) BASS_FX_BPM_Free(FBPMChannel);
  FBPMChannel = 0;
}
