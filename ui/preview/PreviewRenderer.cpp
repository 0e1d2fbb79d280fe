// RenderPreview: about 20 seconds of the loaded song rendered offline through two
// time-stretch instances of its own, converted to dithered 16-bit PCM with fades, kept
// as a WAV image and opened as a looping stream.
//
// The render pulls blocks from a decode carrier stream whose DSP procedure fills them
// with the instances' output; the instances pull the song through the read procedures
// from the render's own decode channels. Everything runs on the UI thread, inside
// BASS_ChannelGetData on the carrier, so the render needs no lock and shares nothing
// with the real-time engine.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "app/TL_Main.h"
#include "app/forms.h"
#include "engine/TL_AudioPlayer.h"
#include "engine/WavHeader.h"
#include "platform/stretch/dirac.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/skin_widgets.h"
#include "ui/preview/TL_DiracPreview.h"

namespace {

constexpr long kScratchFrames = 100000;    // PreviewScratch holds this many stereo frames
constexpr long kOutFrames = 50000;         // 200,000 bytes per output buffer
constexpr DWORD kBlockBytes = 10240;       // 2,560 floats, 1,280 stereo frames
constexpr int kBlockSamples = kBlockBytes / 4;
constexpr int kReserveMs = 25000;          // the span starts at least this long before the end
constexpr qint64 kSpanBytes = 7056000;     // 20 s of 44,100 Hz stereo float samples

HSTREAM PreviewDecodeLeft = 0;
HSTREAM PreviewDecodeRight = 0;
DiracInstance* PreviewDiracLeft = nullptr;
DiracInstance* PreviewDiracRight = nullptr;
float* PreviewOutLeft = nullptr;
float* PreviewOutRight = nullptr;
float PreviewScratch[2 * kScratchFrames + 1];
QWidget* MessageOwner = nullptr;

// The dither source: one generator for the whole run, seeded once, never reseeded.
std::mt19937& DitherGenerator() {
  static std::mt19937 generator(20240601u);
  return generator;
}

// Code beneath the decode channels returns with the upper halves of the AVX registers
// in use; the time-stretcher's SSE code that follows then runs about half as fast on
// current x86 cores (measured: 5.0 against 2.9 CPU seconds per 20-second render).
// Clearing that state after each read restores its speed.
// Runs inside BASS_ChannelGetData on the render's carrier (UI thread).
void ClearUpperVectorState() {
#if defined(__x86_64__)
  static const bool avx = __builtin_cpu_supports("avx");
  if (avx) asm volatile("vzeroupper" ::: "memory");
#endif
}

// Reads up to `bytes` from a decode channel, asking again after a short read until the
// channel has nothing more; returns the bytes read. Runs inside DiracProcess (UI thread).
DWORD ReadFully(HSTREAM channel, void* buffer, DWORD bytes) {
  DWORD done = 0;
  while (done < bytes) {
    const DWORD got = BASS_ChannelGetData(channel, static_cast<char*>(buffer) + done, bytes - done);
    if (got == static_cast<DWORD>(-1) || got == 0) break;
    done += got;
  }
  return done;
}

// Copies one side of the interleaved stereo frames that `decode` delivers into `out`;
// frames past the end (or after an error) are silence, and the full count is reported.
// Runs inside DiracProcess, inside BASS_ChannelGetData on the render's carrier (UI thread).
long ReadSide(HSTREAM decode, int side, float* out, long frames) {
  long done = 0;
  while (done < frames) {
    const long piece = std::min(frames - done, kScratchFrames);
    const long got = long(ReadFully(decode, PreviewScratch, DWORD(piece * 8)) / 8);
    for (long i = 0; i < got; ++i) out[done + i] = PreviewScratch[2 * i + side];
    done += got;
    if (got < piece) break;
  }
  std::fill(out + done, out + frames, 0.0f);
  ClearUpperVectorState();
  return frames;
}

// Read procedure of the left instance. Runs inside DiracProcess on the UI thread.
long PreviewReadLeft(float** channels, long frames, void*) {
  return ReadSide(PreviewDecodeLeft, 0, channels[0], frames);
}

// Read procedure of the right instance. Runs inside DiracProcess on the UI thread.
long PreviewReadRight(float** channels, long frames, void*) {
  return ReadSide(PreviewDecodeRight, 1, channels[0], frames);
}

long GuardedProcess(float* out, long frames, DiracInstance* instance) {
  try {
    float* table[1] = {out};
    return DiracProcess(table, frames, instance);
  } catch (...) {
    return -100;
  }
}

// Overwrites a carrier block with the instances' output, interleaved; a failed instance
// leaves the rest of the block as the carrier made it (silence).
// Runs inside BASS_ChannelGetData on the render's carrier, on the UI thread.
void PreviewDsp(HDSP, DWORD, void* buffer, DWORD length, void*) {
  ClearUpperVectorState();
  try {
    float* block = static_cast<float*>(buffer);
    long frames = length / 8;
    while (frames > 0) {
      const long piece = std::min(frames, kOutFrames);
      long rc = GuardedProcess(PreviewOutLeft, piece, PreviewDiracLeft);
      if (rc < 0) {
        ShowMessageBox(MessageOwner, "DiracLE Error X2a: " + TAudioPlayer::DiracErrorText(rc), "hmm");
        return;
      }
      rc = GuardedProcess(PreviewOutRight, piece, PreviewDiracRight);
      if (rc < 0) {
        ShowMessageBox(MessageOwner, "DiracLE Error X2b: " + TAudioPlayer::DiracErrorText(rc), "hmm");
        return;
      }
      for (long i = 0; i < piece; ++i) {
        block[2 * i] = PreviewOutLeft[i];
        block[2 * i + 1] = PreviewOutRight[i];
      }
      block += 2 * piece;
      frames -= piece;
    }
  } catch (...) {
  }
}

void DestroyInstance(DiracInstance*& instance) {
  if (instance == nullptr) return;
  try {
    DiracDestroy(instance);
  } catch (...) {
  }
  instance = nullptr;
}

// Releases everything a render opens except the preview image.
void ReleaseRenderObjects(HSTREAM carrier, std::vector<float>& outLeft, std::vector<float>& outRight) {
  if (carrier != 0) BASS_StreamFree(carrier);
  PreviewOutLeft = PreviewOutRight = nullptr;
  std::vector<float>().swap(outLeft);
  std::vector<float>().swap(outRight);
  DestroyInstance(PreviewDiracLeft);
  DestroyInstance(PreviewDiracRight);
  BASS_StreamFree(PreviewDecodeLeft);
  BASS_StreamFree(PreviewDecodeRight);
  PreviewDecodeLeft = PreviewDecodeRight = 0;
}

void SetFactor(DiracInstance* instance, long selector, double value, const char* name) {
  long rc;
  try {
    rc = DiracSetProperty(selector, value, instance);
  } catch (...) {
    rc = -100;
  }
  if (rc < 0)
    ShowMessageBox(MessageOwner,
                   QString("DiracLE Error für ") + name + " ist " + TAudioPlayer::DiracErrorText(static_cast<int>(rc)),
                   "hmm");
}

// Float samples to 16-bit with a triangular dither of at most 0.9 of one step.
void DitherTo16(const float* in, std::int16_t* out, int n) {
  std::mt19937& generator = DitherGenerator();
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  for (int i = 0; i < n; ++i) {
    const double r1 = uniform(generator);
    const double r2 = uniform(generator);
    const float d = static_cast<float>((r1 - r2) / 36409.0);
    const float v = std::nearbyint((in[i] + d) * 32768.0f);
    // NaN fails both comparisons and becomes silence.
    out[i] = v >= 32767.0f ? 32767 : v <= -32768.0f ? -32768 : v == v ? static_cast<std::int16_t>(v) : 0;
  }
}

void FadeIn(std::int16_t* samples, int n) {
  for (int i = 0; i < n; ++i) samples[i] = static_cast<std::int16_t>(samples[i] * i / n);
}

void FadeOut(std::int16_t* samples, int n) {
  for (int i = 0; i < n; ++i) samples[i] = static_cast<std::int16_t>(samples[i] * (n - i) / n);
}

}  // namespace

bool TDiracPreviewForm::RenderPreview() {
  TAudioPlayer* player = AudioPlayer;
  MessageOwner = this;

  FCancelRequested = false;
  if (FPreviewStream != 0) {
    BASS_ChannelStop(FPreviewStream);
    BASS_StreamFree(FPreviewStream);
    FPreviewStream = 0;
  }

  // The dialog let window messages run before calling: a load may have replaced the
  // song it checked.
  if (!MainForm->FSongLoaded || !MainForm->FUseDirac) return false;

  // Everything the render depends on is read here, once: a load, tempo or key change
  // made from the main window while it runs does not reach it.
  const int songLength = player->FSongLength;
  int startMs = MainForm->TrackBar->position();
  if (songLength < startMs + kReserveMs) startMs = songLength - kReserveMs;
  if (startMs < 0) startMs = 0;
  const QString source = player->FTempFile.isEmpty() ? MainForm->FSongFile : player->FTempFile;
  const long lambda = 200 + CB_DiracLambda->currentIndex();
  const long quality = 300 + CB_DiracQuality->currentIndex();
  const bool formant = CB_DiracFormant->isChecked();
  const double pitchFactor = player->FPitchFactor;
  const double timeFactor = player->FTimeFactor;
  const double formantFactor = player->FFormantFactor;
  const int sampleRate = player->FSampleRate;
  const QByteArray carrierImage = BuildCarrierImage(player->FChannels, sampleRate, player->FBitsPerSample);
  FLastRender = {lambda, quality, startMs, source, formant && pitchFactor != 1.0};

  // Its own decode channels keep the file open even if a new load deletes the
  // temporary copy meanwhile.
  const QByteArray path = source.toUtf8();
  PreviewDecodeLeft = BASS_StreamCreateFile(false, path.constData(), 0, 0, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT);
  if (PreviewDecodeLeft == 0) return false;
  BASS_ChannelSetPosition(PreviewDecodeLeft, BASS_ChannelSeconds2Bytes(PreviewDecodeLeft, startMs / 1000.0),
                          BASS_POS_BYTE);
  PreviewDecodeRight = BASS_StreamCreateFile(false, path.constData(), 0, 0, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT);
  if (PreviewDecodeRight == 0) {
    BASS_StreamFree(PreviewDecodeLeft);
    PreviewDecodeLeft = 0;
    return false;
  }
  BASS_ChannelSetPosition(PreviewDecodeRight, BASS_ChannelSeconds2Bytes(PreviewDecodeRight, startMs / 1000.0),
                          BASS_POS_BYTE);

  std::vector<float> outLeft, outRight;
  bool raised = false;
  try {
    PreviewDiracLeft = DiracCreate(lambda, quality, 1, static_cast<float>(sampleRate), PreviewReadLeft, nullptr);
  } catch (...) {
    PreviewDiracLeft = nullptr;
    raised = true;
  }
  try {
    PreviewDiracRight = DiracCreate(lambda, quality, 1, static_cast<float>(sampleRate), PreviewReadRight, nullptr);
  } catch (...) {
    PreviewDiracRight = nullptr;
    raised = true;
  }
  if (PreviewDiracLeft == nullptr || PreviewDiracRight == nullptr) {
    if (!raised) ShowMessageBox(this, "DiracLE Error B:", "hmm");
    ReleaseRenderObjects(0, outLeft, outRight);
    ShowMessageBox(this, "Error creating DIRAC instance!", ApplicationTitle);
    return false;
  }

  for (DiracInstance* instance : {PreviewDiracLeft, PreviewDiracRight}) {
    if (formant && pitchFactor != 1.0)
      SetFactor(instance, kDiracPropertyFormantFactor, formantFactor, "kDiracPropertyFormantFactor");
    SetFactor(instance, kDiracPropertyPitchFactor, pitchFactor, "kDiracPropertyPitchFactor");
    SetFactor(instance, kDiracPropertyTimeFactor, timeFactor, "kDiracPropertyTimeFactor");
  }

  outLeft.assign(kOutFrames, 0.0f);
  outRight.assign(kOutFrames, 0.0f);
  PreviewOutLeft = outLeft.data();
  PreviewOutRight = outRight.data();

  FPreviewStream = BASS_StreamCreateFile(true, carrierImage.constData(), 0, carrierImage.size(),
                                         BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT | BASS_SAMPLE_LOOP);
  if (FPreviewStream == 0) {
    ReleaseRenderObjects(0, outLeft, outRight);
    ShowMessageBox(this, "Open error 1: error creating mem stream!", ApplicationTitle);
    return false;
  }
  if (BASS_ChannelSetDSP(FPreviewStream, PreviewDsp, nullptr, 10000) == 0) {
    ReleaseRenderObjects(FPreviewStream, outLeft, outRight);
    FPreviewStream = 0;
    ShowMessageBox(this, "Open error 2: error creating dsp handle!", ApplicationTitle);
    return false;
  }

  const qint64 gaugeMaximum = songLength >= 20000 ? kSpanBytes : qint64(songLength) * 3528 / 10;
  ProgressBar->setMaximum(gaugeMaximum);
  ProgressBar->setProgress(0);
  ProgressBar->show();
  QApplication::setOverrideCursor(Qt::WaitCursor);

  FPreviewImage = std::make_unique<QByteArray>(PcmWavHeader(2, 44100, 16));
  FPreviewImage->reserve(44 + int(std::min<qint64>(gaugeMaximum, kSpanBytes) / 2) + int(kBlockBytes));

  float block[kBlockSamples];
  std::int16_t samples[kBlockSamples];
  qint64 total = 0;
  int lastBlockSamples = 0;
  bool sourceEnded = true;  // the loop ran until the song's decode channel stopped
  while (BASS_ChannelIsActive(PreviewDecodeLeft) != BASS_ACTIVE_STOPPED) {
    const DWORD t = BASS_ChannelGetData(FPreviewStream, block, kBlockBytes);
    if (t == static_cast<DWORD>(-1) || t == 0) {
      sourceEnded = false;
      if (t != 0) ShowMessageBox(this, "Error reading from save stream " + TAudioPlayer::BASSErrorText(), "hmm");
      break;
    }
    const int n = static_cast<int>(t / 4);
    DitherTo16(block, samples, n);
    if (total == 0 && n >= 1) FadeIn(samples, n);
    total += t;
    ProgressBar->setProgress(total);
    QCoreApplication::processEvents();
    if (total > gaugeMaximum) {
      FadeOut(samples, n);
      FPreviewImage->append(reinterpret_cast<const char*>(samples), int(t / 2));
      sourceEnded = false;
      break;
    }
    FPreviewImage->append(reinterpret_cast<const char*>(samples), int(t / 2));
    lastBlockSamples = n;
    if (FCancelRequested) {
      sourceEnded = false;
      break;
    }
  }
  // The song ran out before the span was full: the last block fades out too, so the
  // loop does not click where it wraps.
  if (sourceEnded && lastBlockSamples > 0)
    FadeOut(reinterpret_cast<std::int16_t*>(FPreviewImage->data() + FPreviewImage->size()) - lastBlockSamples,
            lastBlockSamples);

  PatchWavSizes(*FPreviewImage, std::uint32_t(FPreviewImage->size()));

  ReleaseRenderObjects(FPreviewStream, outLeft, outRight);
  FPreviewStream = 0;
  ProgressBar->setProgress(0);
  QApplication::restoreOverrideCursor();

  if (FCancelRequested) return false;
  FPreviewStream = BASS_StreamCreateFile(true, FPreviewImage->constData(), 0, FPreviewImage->size(),
                                         BASS_SAMPLE_FLOAT | BASS_SAMPLE_LOOP);
  return FPreviewStream != 0;
}
