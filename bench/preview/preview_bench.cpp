// Speed of the HQ preview render: seconds of rendered audio per CPU second for each
// quality, through the dialog's own Preview button on a song loaded in the program's
// windows; and beside each, the loop render (RenderLoopBuffer, as the HQ loop
// rendered offline makes it) of the same span at the same settings. Also writes the
// span it rendered, so that the script can hand the same input to the peer tool.
//
// Usage: preview_bench <song.wav> <excerpt-out.wav>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "app/TL_Main.h"
#include "app/forms.h"
#include "engine/LoopRender.h"
#include "engine/TL_AudioPlayer.h"
#include "platform/audio/audio_layer.h"
#include "platform/widgets/message_box.h"
#include "ui/preview/TL_DiracPreview.h"

namespace {

// CPU time of the whole process, summed over its threads, so a render that spreads its work can
// use more CPU seconds than wall seconds. Only the difference between two calls means anything.
double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The rendered span of the song as 16-bit stereo WAV: what the render read.
bool WriteExcerpt(const QString& song, int startMs, double seconds, const QString& out) {
  const QByteArray path = song.toUtf8();
  const HSTREAM decode = BASS_StreamCreateFile(false, path.constData(), 0, 0, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT);
  if (decode == 0) return false;
  BASS_ChannelSetPosition(decode, BASS_ChannelSeconds2Bytes(decode, startMs / 1000.0), BASS_POS_BYTE);
  // Frames at 44.1 kHz, two floats each: 2.5 s makes 110,250 frames, 220,500 floats and 882,000
  // bytes to fill.
  const qint64 frames = qint64(seconds * 44100);
  std::vector<float> audio(std::size_t(frames) * 2);
  qint64 done = 0;
  // One read may return less than was asked for, so reading goes on from byte `done`. At the end
  // of the song or on an error the excerpt is just shorter.
  while (done < qint64(audio.size()) * 4) {
    const DWORD got = BASS_ChannelGetData(decode, reinterpret_cast<char*>(audio.data()) + done,
                                          DWORD(qint64(audio.size()) * 4 - done));
    // The error value is unsigned here, so it must be caught before the addition, where it would
    // count as some 4 GB read.
    if (got == DWORD(-1) || got == 0) break;
    done += got;
  }
  BASS_StreamFree(decode);
  QByteArray wav(44, '\0');
  auto put32 = [&](int at, quint32 v) { std::memcpy(wav.data() + at, &v, 4); };
  auto put16 = [&](int at, quint16 v) { std::memcpy(wav.data() + at, &v, 2); };
  std::memcpy(wav.data(), "RIFF", 4);
  std::memcpy(wav.data() + 8, "WAVEfmt ", 8);
  // 176400 is 44100 frames of 4 bytes, and 4 is two channels of 2 bytes.
  put32(16, 16), put16(20, 1), put16(22, 2), put32(24, 44100), put32(28, 176400), put16(32, 4), put16(34, 16);
  std::memcpy(wav.data() + 36, "data", 4);
  // `done` counts bytes, so a quarter of it is the floats really decoded; the unfilled tail of the
  // buffer stays out of the file.
  for (qint64 i = 0; i < done / 4; ++i) {
    // Decoded floats can exceed full scale. Unclamped, 1.2 would become 39,320, which does not fit
    // 16 bits.
    const float x = std::max(-1.0f, std::min(1.0f, audio[std::size_t(i)]));
    const qint16 v = qint16(std::lrint(x * 32767.0f));
    wav.append(reinterpret_cast<const char*>(&v), 2);
  }
  // Both sizes are known only once the samples are appended. One second gives 176,444 bytes in
  // all: 176,436 here, without the first 8, and 176,400 for the data.
  put32(4, quint32(wav.size() - 8));
  put32(40, quint32(wav.size() - 44));
  QFile file(out);
  return file.open(QIODevice::WriteOnly) && file.write(wav) == wav.size();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <song.wav> <excerpt-out.wav>\n", argv[0]);
    return 2;
  }
  // Must come before the QApplication, which picks its platform plugin while it is constructed.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QStringList messages;
  // Answers message boxes at once, so that no run waits for a user, and keeps their texts as the
  // sign of failure tested below.
  SetMessageBoxHandler([&](const MessageRecord& record) {
    messages << record.text;
    return MessageAnswer::Ok;
  });
  MainForm = new TMainForm(QStringList());
  AudioPlayer = new TAudioPlayer(MainForm, MainForm->FAudioDeviceName);
  DiracPreviewForm = new TDiracPreviewForm(MainForm);
  int rc = 0;

  MainForm->FDiracToUse = true;
  MainForm->OpenSong(QString::fromLocal8Bit(argv[1]));
  if (!MainForm->FSongLoaded) {
    std::fprintf(stderr, "the song did not load: %s\n", qPrintable(messages.join(" | ")));
    rc = 1;
  } else {
    MainForm->Btn_TransposeUpClick();
    MainForm->Btn_TransposeUpClick();
    MainForm->Btn_PreviewClick();
    TDiracPreviewForm* dialog = DiracPreviewForm;
    dialog->CB_DiracLambda->setCurrentIndex(3);
    for (int quality = 0; quality < 4 && rc == 0; ++quality) {
      dialog->CB_DiracQuality->setCurrentIndex(quality);
      // The clocks span the whole click handler, so everything it does before returning is in the
      // figures.
      const double before = CpuSeconds();
      const auto started = std::chrono::steady_clock::now();
      dialog->Btn_PreviewClick();
      const double cpu = CpuSeconds() - before;
      const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      // The list is never emptied, so a message left from loading the song also stops the run
      // here.
      if (dialog->FPreviewStream == 0 || !messages.isEmpty()) {
        std::fprintf(stderr, "render failed: %s\n", qPrintable(messages.join(" | ")));
        rc = 1;
        break;
      }
      // The image is a 44-byte header and 16-bit stereo at 44.1 kHz: 1,764,044 bytes are 10 s.
      const double audio = double(dialog->FPreviewImage->size() - 44) / 176400.0;
      std::printf("quality %d: %.2f s of audio in %.2f CPU s, %.2f s wall = %.1f s of audio per CPU second\n",
                  300 + quality, audio, cpu, wall, audio / cpu);
      // The loop render of the same span, as the engine's background job runs it.
      TStretchSettings loopSettings;
      loopSettings.Lambda = 200 + dialog->CB_DiracLambda->currentIndex();
      loopSettings.Quality = 300 + quality;
      loopSettings.PitchFactor = AudioPlayer->FPitchFactor;
      loopSettings.TimeFactor = AudioPlayer->FTimeFactor;
      loopSettings.FormantFactor = AudioPlayer->FFormantFactor;
      // Milliseconds to frames in whole numbers, multiplied first: 1,500 ms is frame 66,150.
      const std::int64_t a = std::int64_t(dialog->FLastRender.StartMs) * 441 / 10;
      // `audio` is output time; divided by the time factor it is song time. 10 s rendered at
      // factor 1.25 span 8 s of song, 352,800 frames.
      const std::int64_t b = a + std::int64_t(audio / AudioPlayer->FTimeFactor * 44100.0);
      const std::atomic<bool> cancel{false};
      TLoopBuffer loop;
      const double loopBefore = CpuSeconds();
      const auto loopStarted = std::chrono::steady_clock::now();
      if (RenderLoopBuffer(dialog->FLastRender.SourceFile, a, b, loopSettings, 2, cancel, loop) != TLoopRenderStatus::Done) {
        std::fprintf(stderr, "the loop render failed\n");
        rc = 1;
        break;
      }
      const double loopCpu = CpuSeconds() - loopBefore;
      const double loopWall = std::chrono::duration<double>(std::chrono::steady_clock::now() - loopStarted).count();
      std::printf("  loop render of the span, quality %d: %.2f CPU s, %.2f s wall (%.2fx the preview's CPU)\n",
                  300 + quality, loopCpu, loopWall, loopCpu / cpu);
      // Written once, after both timings of the first quality, so file work enters no figure.
      if (quality == 0 && !WriteExcerpt(dialog->FLastRender.SourceFile, dialog->FLastRender.StartMs, audio + 1.0,
                                        QString::fromLocal8Bit(argv[2]))) {
        std::fprintf(stderr, "could not write the excerpt\n");
        rc = 1;
      }
    }
  }
  delete DiracPreviewForm;
  delete AudioPlayer;
  delete MainForm;
  // Cleared last: the handler refers to `messages`, and the destructors above may still raise one.
  SetMessageBoxHandler(nullptr);
  return rc;
}
