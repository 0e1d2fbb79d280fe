// Creation and teardown of the engine: the usable output devices, the choice of
// one by its stored name, the float probe and the HQ output buffers.
#include <QFile>

#include "engine/TL_AudioPlayer.h"

DiracInstance* DiracLeft = nullptr;
DiracInstance* DiracRight = nullptr;
float* DiracOutLeft = nullptr;
float* DiracOutRight = nullptr;

namespace {

constexpr DWORD kOutputRate = 44100;
constexpr int kMaxDevices = 255;  // FDeviceCount is 8 bits wide

// The number of output devices the layer reports, counted from 1.
int OutputDeviceCount() {
  int count = 0;
  try {
    BASS_DEVICEINFO info{};
    while (BASS_GetDeviceInfo(DWORD(count + 1), &info)) ++count;
  } catch (...) {
  }
  return count;
}

}  // namespace

TAudioPlayer::TAudioPlayer(TPlayerHost* host, const QString& deviceName, QObject* parent)
    : QObject(parent), FHost(host) {
  BPMTimer = new QTimer(this);
  BPMTimer->setInterval(40);
  connect(BPMTimer, &QTimer::timeout, this, &TAudioPlayer::BPMTimerTimer);
  DspErrorTimer = new QTimer(this);
  DspErrorTimer->setInterval(100);
  connect(DspErrorTimer, &QTimer::timeout, this, &TAudioPlayer::ShowDspError);
  FormCreate(deviceName);
}

TAudioPlayer::~TAudioPlayer() { FormDestroy(); }

void TAudioPlayer::Tell(const QString& text, TEngineMessage::Caption caption) {
  if (FHost) FHost->ShowEngineMessage(TEngineMessage{text, caption});
}

void TAudioPlayer::FormCreate(const QString& deviceName) {
  FDeviceCount = 0;
  FDevices.clear();
  const int available = OutputDeviceCount();
  if (available > 0) EnumerateDevices(available);
  if (FDeviceCount > 0) {
    FDeviceNumber = -1;
    for (const TDeviceList& device : FDevices)
      if (device.Name == deviceName) FDeviceNumber = device.Number;
    if (FDeviceNumber == -1) FDeviceNumber = FDevices.first().Number;
    InitAudio();
    if (!FFloatSupported && FHost) FHost->FloatStreamsUnsupported();
    DiracLeft = nullptr;
    DiracRight = nullptr;
    FDiracReady = false;
    DiracOutLeft = new float[kDiracOutFrames]();
    DiracOutRight = new float[kDiracOutFrames]();
    DspErrorTimer->start();
    StartOutputWatch();
  } else {
    Tell(QStringLiteral("There is no audio interface in your computer!\r\n"
                        "Therefor no audio playback posible!"));
  }
  FPlaying = false;
  if (FHost) FHost->PlayerCreated();
}

// Lists every enabled device that accepts opening, in the layer's order.
void TAudioPlayer::EnumerateDevices(int available) {
  try {
    for (int i = 1; i <= available && FDeviceCount < kMaxDevices; ++i) {
      BASS_DEVICEINFO info{};
      if (!BASS_GetDeviceInfo(DWORD(i), &info)) break;
      try {
        if (info.flags & BASS_DEVICE_ENABLED) {
          if (BASS_Init(i, kOutputRate, 0, FHost, nullptr)) {
            FDevices.append(TDeviceList{i, QString::fromUtf8(info.name)});
            ++FDeviceCount;
          }
          BASS_Free();
        }
      } catch (...) {
      }
    }
  } catch (...) {
  }
}

void TAudioPlayer::InitAudio() {
  try {
    FBassReady = BASS_Init(FDeviceNumber, kOutputRate, 0, FHost, nullptr);
    if (FBassReady) {
      const HSTREAM probe = BASS_StreamCreate(kOutputRate, 2, BASS_SAMPLE_FLOAT, nullptr, nullptr);
      FFloatSupported = probe != 0;
      BASS_StreamFree(probe);
    } else {
      FFloatSupported = false;
    }
  } catch (...) {
    FBassReady = false;
  }
}

void TAudioPlayer::FreeAudio() {
  try {
    BASS_Free();
  } catch (...) {
  }
}

void TAudioPlayer::FormDestroy() {
  EndLoopRenders();
  BPMTimer->stop();
  DspErrorTimer->stop();
  if (OutputWatchTimer) OutputWatchTimer->stop();
  // The carrier goes first: once it is freed the DSP procedure cannot run again,
  // so the instances and buffers it uses can be released.
  try {
    BASS_StreamFree(FOutStream);
  } catch (...) {
  }
  FOutStream = 0;
  DestroyDiracInstances();
  FDiracReady = false;
  try {
    delete[] DiracOutLeft;
    DiracOutLeft = nullptr;
    delete[] DiracOutRight;
    DiracOutRight = nullptr;
    if (!FTempFile.isEmpty() && QFile::exists(FTempFile)) QFile::remove(FTempFile);
  } catch (...) {
  }
  FCarrierImage.clear();
  FreeAudio();
}
