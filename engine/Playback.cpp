// Start, pause, stop and volume of the playing stream, and tempo and key on both
// engines: attributes of the tempo stream (LQ), factors of the instances (HQ).
#include <QThread>
#include <cmath>

#include "engine/TL_AudioPlayer.h"

namespace {

// How far the playback thread runs ahead of the device: further on HQ, whose blocks
// cost more and vary more and whose key and tempo changes pause anyway; short on LQ,
// whose changes are heard while it plays (with the device's 46 ms, about 100 ms).
constexpr DWORD kLqLeadMs = 58;
// What the device holds at the audio server, which is also what it takes per pull:
// 46 ms (2048 frames) rides out a late wake-up of the device's thread or of the
// server under load, and halves the wake-ups against 23 ms. A change made while the
// song plays waits for the next pull to be mixed, then behind the lead and what the
// server holds: with 46 ms and a lead of 58 ms, an HQ change made without a pause
// was heard at the server 85 to 132 ms after the click. For those the device holds
// 23 ms and the lead is two of its pulls (so the playback thread may still be as
// late as with 46 ms): 71 to 91 ms.
constexpr DWORD kDeviceMs = 46;
constexpr DWORD kLiveDeviceMs = 23;
constexpr DWORD kLiveLeadMs = 46;
// HQ mixes runs of 186 ms (8192 frames) at a time, which keeps the stretchers' caches
// warm and costs fewer wake-ups than one device pull's 46 ms: about 18 % less CPU on
// the playback thread. The lead grows by what the run takes beyond one pull, so that
// between two runs the ring still holds at least the 154 ms that a lead of 200 ms left
// with runs of one pull. A pause (and so every HQ change) is heard as soon as with a
// short lead: the layer takes the stream back out of what the device has not read.
constexpr DWORD kHqRunMs = 186;
constexpr DWORD kHqLeadMs = 200 + kHqRunMs - kDeviceMs;

}  // namespace

void TAudioPlayer::Play() {
  if (!FBassReady) return;
  const bool hqLive = FUseDirac && FDiracLiveChanges;
  // A new period reopens the device: only when nothing of this song is heard yet.
  if (BASS_ChannelIsActive(FOutStream) != BASS_ACTIVE_PLAYING)
    BASS_SetConfig(BASS_CONFIG_DEV_BUFFER, hqLive ? kLiveDeviceMs : kDeviceMs);
  BASS_SetConfig(BASS_CONFIG_BUFFER, hqLive ? kLiveLeadMs : FUseDirac ? kHqLeadMs : kLqLeadMs);
  BASS_SetConfig(BASS_CONFIG_UPDATEPERIOD, FUseDirac && !hqLive ? kHqRunMs : 0);
  // The HQ carrier starts again from its own beginning after a pause; while it plays,
  // its content is the instances' output anyway, and a restart would only break the
  // sound for a block. The song goes on from where it was heard to stop.
  const bool restart = FUseDirac && BASS_ChannelIsActive(FOutStream) != BASS_ACTIVE_PLAYING;
  if (restart) GoOnFromHeard();
  ScheduleCountIn(true);
  FPlaying = BASS_ChannelPlay(FOutStream, restart);
}

void TAudioPlayer::Pause() {
  if (!FBassReady) return;
  if (BASS_ChannelIsActive(FOutStream) == BASS_ACTIVE_PLAYING && BASS_ChannelPause(FOutStream)) {
    FPlaying = false;
    QThread::msleep(100);
  }
}

void TAudioPlayer::Stop() {
  if (!FBassReady) return;
  // On HQ the song stays where it was heard to stop, and a rendered loop plays again
  // from a wrap: the carrier is paused first, which tells where that was.
  if (FUseDirac && FOutStream) {
    HoldCarrier();
    GoOnFromHeard();
  }
  if (BASS_ChannelStop(FOutStream)) {
    FPlaying = false;
    BASS_ChannelSetPosition(FOutStream, 0, BASS_POS_BYTE);
  }
}

void TAudioPlayer::SetVolume(int percent) {
  if (!FBassReady) return;
  if (BASS_ChannelIsActive(FOutStream) != BASS_ACTIVE_STOPPED)
    BASS_ChannelSetAttribute(FOutStream, BASS_ATTRIB_VOL, float(percent / 100.0));
}

void TAudioPlayer::SetTempo(float value) {
  if (!FBassReady) return;
  if (FUseDirac) {
    // A duration ratio: only a positive finite factor means a tempo.
    if (!(std::isfinite(value) && value > 0.0f)) return;
    FTimeFactor = double(value);
    ApplyDiracFactors();
  } else if (BASS_ChannelIsActive(FOutStream) != BASS_ACTIVE_STOPPED &&
             BASS_ChannelSetAttribute(FOutStream, BASS_ATTRIB_TEMPO, value)) {
    FTempoPercent = value;
  }
  ScheduleCountIn(false);
}

void TAudioPlayer::SetPitch(float semitones) {
  if (!FBassReady) return;
  if (FUseDirac) {
    const TTransposition factors = TranspositionFactors(semitones);
    FFormantFactor = factors.FormantFactor;
    FPitchFactor = factors.PitchFactor;
    ApplyDiracFactors();
  } else if (BASS_ChannelIsActive(FOutStream) != BASS_ACTIVE_STOPPED &&
             BASS_ChannelSetAttribute(FOutStream, BASS_ATTRIB_TEMPO_PITCH, semitones)) {
    FPitchSemitones = semitones;
  }
}
