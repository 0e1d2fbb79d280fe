// Opening a song for the engine the main window chose and closing it again: the
// tempo stream graph (LQ) and the two decode channels, instances and silent
// carrier of the time-stretch graph (HQ).
#include <QFile>

#include "engine/SongFile.h"
#include "engine/TL_AudioPlayer.h"
#include "engine/TempoAnalysis.h"

namespace {

constexpr DWORD kDecodeFlags = BASS_STREAM_DECODE | BASS_STREAM_PRESCAN;
constexpr DWORD kFloatDecodeFlags = kDecodeFlags | BASS_SAMPLE_FLOAT;

HSTREAM OpenFile(const QString& fileName, DWORD flags) {
  const QByteArray path = QFile::encodeName(fileName);
  return BASS_StreamCreateFile(false, path.constData(), 0, 0, flags);
}

}  // namespace

void TAudioPlayer::CloseSong() {
  if (!FBassReady) return;
  BPMTimer->stop();  // a detection still pending belongs to the song being closed
  ReleaseBPM();
  EndLoopRenders();
  BASS_StreamFree(FOutStream);
  FOutStream = 0;
  FVoiceReductionDsp = 0;
  ReleaseRenderedLoop();
  FLoopPlayback.SetBounds(0, 0);
  // The carrier is gone, so the DSP procedure no longer reads the decode channels.
  FreeDecodeChannels();
  if (!FTempFile.isEmpty()) {
    QFile::remove(FTempFile);
    FTempFile.clear();
  }
}

void TAudioPlayer::FreeDecodeChannels() {
  BASS_StreamFree(FDecodeLeft);
  BASS_StreamFree(FDecodeRight);
  FDecodeLeft = 0;
  FDecodeRight = 0;
}

bool TAudioPlayer::LoadSong(const QString& fileName, const TSongSettings& settings) {
  if (!FBassReady) return false;
  const quint64 generation = ++FLoadGeneration;
  CloseSong();
  FLoopStartMs = FLoopEndMs = -1;
  FLoopOn = false;
  FMarkers.Clear();
  FPeaks.Clear();
  FBeatsMs.clear();
  FSongKey = KeyEstimate();
  FStereoSpread.Clear();
  FChannelsAlike = false;
  FSongFile = fileName;
  FUseDirac = settings.UseDirac;
  FDiracFormant = settings.DiracFormant;
  FDiracLiveChanges = settings.DiracLiveChanges;
  if (FUseDirac) return LoadHq(fileName, generation);
  return LoadLq(fileName);
}

bool TAudioPlayer::LoadLq(const QString& fileName) {
  const HSTREAM decode = OpenFile(fileName, kDecodeFlags);
  FOutStream = decode;
  if (!decode) return false;
  FSongLength = ChannelLengthMs(decode);
  BASS_CHANNELINFO info{};
  BASS_ChannelGetInfo(decode, &info);
  FSongChannels = int(info.chans);
  FOutStream = BASS_FX_TempoCreate(decode, BASS_FX_FREESOURCE);
  if (!FOutStream) {
    BASS_StreamFree(decode);
    return false;
  }
  AttachVoiceReduction();
  if (FPitchSemitones != 0.0f) BASS_ChannelSetAttribute(FOutStream, BASS_ATTRIB_TEMPO_PITCH, FPitchSemitones);
  if (FTempoPercent != 0.0f) BASS_ChannelSetAttribute(FOutStream, BASS_ATTRIB_TEMPO, FTempoPercent);
  SetVolume(100);
  // Paused at its start rather than stopped, so that the stream counts as active and
  // tempo, pitch and volume can be set before the first Play.
  if (!BASS_ChannelPlay(FOutStream, false)) return false;
  BASS_ChannelPause(FOutStream);
  FPlaying = false;
  BPMTimer->start();
  return true;
}

bool TAudioPlayer::LoadHq(const QString& fileName, quint64 generation) {
  BASS_StreamFree(FDecodeLeft);
  FDecodeLeft = OpenFile(fileName, kFloatDecodeFlags);
  if (!FDecodeLeft) {
    const int code = BASS_ErrorGetCode();
    Tell(QStringLiteral("Open error 0: error creating HQ stream!\r") + BASSErrorCodeText(code) + SongOpenProblem(code));
    return false;
  }
  FSongLength = ChannelLengthMs(FDecodeLeft);
  BASS_CHANNELINFO info{};
  BASS_ChannelGetInfo(FDecodeLeft, &info);
  FChannels = int(info.chans);
  FSongChannels = FChannels;
  FBitsPerSample = int(info.origres);
  FSampleRate = int(info.freq);
  if (FBitsPerSample == 0) FBitsPerSample = 16;
  if (FChannels > 2) {
    FreeDecodeChannels();
    Tell(QStringLiteral("Only mono/stereo files are currently supported!"));
    return false;
  }
  if (FBitsPerSample < 16) {
    FreeDecodeChannels();
    Tell(QString::number(FBitsPerSample) + QStringLiteral(" bit resolution not supported!"));
    return false;
  }
  if (FChannels != 2 || FSampleRate != 44100) {
    const bool converted = ConvertToTempWav();
    // A load started while the conversion let window messages run owns the
    // channels and the temporary file now.
    if (generation != FLoadGeneration) return false;
    if (!converted) {
      FreeDecodeChannels();
      Tell(QStringLiteral("Error converting sampling rate to 44100Hz!"));
      return false;
    }
  }
  BASS_StreamFree(FDecodeRight);
  FDecodeRight = OpenFile(FTempFile.isEmpty() ? fileName : FTempFile, kFloatDecodeFlags);
  if (!FDecodeRight) {
    FreeDecodeChannels();
    return false;
  }
  DestroyDiracInstances();
  CreateDiracInstances();
  if (!FDiracReady) {
    FreeDecodeChannels();  // before the message, which lets another load run
    Tell(QStringLiteral("Error creating HQ instance!"));
    return false;
  }
  FCarrierImage = BuildCarrierImage(FChannels, FSampleRate, FBitsPerSample);
  FOutStream = BASS_StreamCreateFile(true, FCarrierImage.constData(), 0, QWORD(FCarrierImage.size()),
                                     BASS_SAMPLE_FLOAT | BASS_SAMPLE_LOOP);
  if (!FOutStream) {
    const QString error = BASSErrorText();
    FreeDecodeChannels();
    Tell(QStringLiteral("Open error 1: error creating mem stream!\r Ch:%1 SR:%2 Bd:%3\r")
             .arg(FChannels)
             .arg(FSampleRate)
             .arg(FBitsPerSample) +
         error);
    return false;
  }
  if (!BASS_ChannelSetDSP(FOutStream, &TAudioPlayer::DiracOutputDsp, this, 10000)) {
    const QString error = BASSErrorText();
    FreeDecodeChannels();
    Tell(QStringLiteral("Open error 2: error creating dsp handle!\r") + error);
    return false;
  }
  AttachVoiceReduction();
  SetVolume(100);
  FPitchFactor = 1.0;
  FTimeFactor = 1.0;
  TrackOutput(0, true);
  FPlaying = false;
  BPMTimer->start();
  return true;
}
