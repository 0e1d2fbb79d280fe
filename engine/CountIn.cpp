// The count-in: one or two bars of clicks at the tempo the label shows, before
// playback and, with "every pass" on, before each pass of the loop. The audio layer
// mixes the clicks in place of the playing stream and holds the song back exactly as
// long as they last, so the song comes in on the beat after the last click.
#include <algorithm>

#include "engine/TL_AudioPlayer.h"
#include "engine/TempoAnalysis.h"

namespace {

constexpr int kBeatsPerBar = 4;

}  // namespace

void TAudioPlayer::SetCountIn(int bars, bool everyPass) {
  FCountInBars = std::clamp(bars, 0, kMaxCountInBars);
  FCountInEveryPass = everyPass;
  ScheduleCountIn(false);
}

double TAudioPlayer::DurationRatio() const {
  return FUseDirac ? FTimeFactor : 100.0 / (100.0 + double(FTempoPercent));
}

double TAudioPlayer::ShownBpm() const {
  if (FBPMChannel == 0 || FBPMDetecting) return 0.0;
  return double(FBPM) / DurationRatio();
}

// The clicks on the playing stream: with `now` before the next frame of the song;
// with every pass on also where the next pass begins (counted from the stream's next
// frame: on HQ the output's, which the decode channels lead by the instances' delay)
// and after every pass from there. Without a tempo there is nothing to count in.
void TAudioPlayer::ScheduleCountIn(bool now) {
  if (!FBassReady || !FOutStream) return;
  const double bpm = ShownBpm();
  tonalift::audio::CountIn countIn;
  if (FCountInBars > 0 && bpm > 0) {
    countIn.beats = FCountInBars * kBeatsPerBar;
    countIn.beatSeconds = 60.0 / bpm;
    countIn.now = now;
    if (FCountInEveryPass && FLoopOn) {
      const double ratio = DurationRatio();
      const std::int64_t at = FUseDirac && FSampleRate > 0
                                  ? MillisecondsOf(double(FHeardPosition.NextSongFrame()) / FSampleRate)
                                  : PositionMs();
      if (at < FLoopEndMs) countIn.againAfterSeconds = double(FLoopEndMs - at) / 1000.0 * ratio;
      countIn.everySeconds = double(FLoopEndMs - FLoopStartMs) / 1000.0 * ratio;
    }
  }
  tonalift::audio::setCountIn(FOutStream, countIn);
}

std::int64_t TAudioPlayer::LoopPasses() const {
  if (!FOutStream) return 0;
  if (!FUseDirac) return tonalift::audio::loopPasses(FOutStream);
  return tonalift::audio::loopPasses(FDecodeLeft) + FLoopPlayback.Passes();
}
