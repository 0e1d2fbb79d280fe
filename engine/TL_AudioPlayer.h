// The audio engine: one object for the whole run that owns the output device, the
// loaded song's stream graph, both engines (the tempo stream "LQ" and the
// time-stretch instances "HQ"), playback and BPM detection. Never shown.
//
//   engine/Lifecycle.cpp   creation, devices, teardown, error texts
//   engine/Loading.cpp     LoadSong, CloseSong, ConvertToTempWav, the carrier image
//   engine/Realtime.cpp    the HQ instances, read procedures and the output DSP
//   engine/Playback.cpp    Play, Pause, Stop, SetVolume, SetTempo, SetPitch
//   engine/Bpm.cpp         BPM detection and the tempo label
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVector>
#include <cstdint>

#include "platform/audio/audio_layer.h"

struct DiracInstance;

struct TDeviceList {
  int Number = 0;  // layer device number, 1 and up
  QString Name;
};

// The real-time time-stretch instances and their output buffers. Used on the
// playback thread by DiracOutputDsp while the carrier plays; created, replaced and
// reset on the UI thread only while it is paused or stopped.
constexpr int kDiracOutFrames = 50000;        // 200,000 bytes per buffer
constexpr int kDecodeScratchFloats = 200001;  // indexes 0 to 200,000
extern DiracInstance* DiracLeft;
extern DiracInstance* DiracRight;
extern float* DiracOutLeft;
extern float* DiracOutRight;

class TAudioPlayer : public QObject {
  Q_OBJECT
 public:
  explicit TAudioPlayer(QObject* parent = nullptr);  // FormCreate
  ~TAudioPlayer() override;                          // FormDestroy

  // Lifecycle and devices.
  int FDeviceNumber = -1;
  QVector<TDeviceList> FDevices;
  std::uint8_t FDeviceCount = 0;
  bool FBassReady = false;
  bool FFloatSupported = false;
  void InitAudio();
  void FreeAudio();
  static QString BASSErrorText();
  static QString DiracErrorText(int code);

  // Loading and the stream graph.
  HSTREAM FOutStream = 0;
  HSTREAM FDecodeLeft = 0;
  HSTREAM FDecodeRight = 0;
  QByteArray FCarrierImage;
  QString FTempFile;
  int FSongLength = 0;  // milliseconds
  int FChannels = 0;
  int FBitsPerSample = 0;
  int FSampleRate = 0;
  bool LoadSong(const QString& fileName);
  void CloseSong();
  bool ConvertToTempWav();
  static QString GetTempDir();

  // Real-time time-stretch.
  bool FDiracReady = false;
  double FPitchFactor = 1.0;
  double FTimeFactor = 1.0;
  double FFormantFactor = 1.0;
  void CreateDiracInstances();
  void ApplyDiracFactors();

  // Playback.
  bool FPlaying = false;
  float FTempoPercent = 0.0f;
  float FPitchSemitones = 0.0f;
  void Play();
  void Pause();
  void Stop();
  void SetVolume(int percent);
  void SetTempo(float value);
  void SetPitch(float semitones);

  // BPM detection.
  QTimer* BPMTimer = nullptr;
  DWORD FBPMChannel = 0;
  float FBPM = 0.0f;
  void BPMTimerTimer();
  void ShowTempo();
  void ResetBPM();

 private:
  void ReleaseBPM();
};

// The carrier image: a 44-byte PCM WAV header with the given format followed by two
// blocks of 176,400 zero bytes, size fields patched.
QByteArray BuildCarrierImage(int channels, int sampleRate, int bitsPerSample);
