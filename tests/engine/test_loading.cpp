// Loading songs on both engines: formats that play directly, formats converted into
// the temporary file, refused formats with their messages, and what a second load
// releases.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <cmath>
#include <sndfile.h>
#include <sys/stat.h>

#include "app/TL_Main.h"
#include "app/forms.h"
#include "engine/TL_AudioPlayer.h"
#include "engine_fixture.h"
#include "platform/widgets/skin_widgets.h"

namespace {

// Runs whole songs through Load on the HQ engine (true) or the LQ engine (false), then checks what
// the player reports, which file is on disk and which message boxes came up. Each test creates the
// engine first, writes its own input and reads the results from the shared AudioPlayer and
// MainForm. Messages gather in boxes, so a test that expects several clears it between loads. BASS
// handles are copied before the next load replaces them and are then asked whether they still
// exist.
class LoadingTest : public EngineTest {
 protected:
  // EXPECT is used because ASSERT needs a function returning void; after a failed write the path
  // is still returned and the load that follows fails too.
  QString Tone(const QString& name, int rate, int channels, double seconds, int subtype = SF_FORMAT_PCM_16) {
    const QString path = Path(name);
    EXPECT_TRUE(WriteWav(path, Sine(440.0, seconds, rate, channels), rate, channels, subtype));
    return path;
  }
  // BASS refuses to give channel info for a handle that has been freed, so the failed call is the
  // sign that the stream was released.
  bool Alive(DWORD handle) {
    BASS_CHANNELINFO info{};
    return BASS_ChannelGetInfo(handle, &info);
  }
};

}  // namespace

TEST_F(LoadingTest, StereoMp3At44100NeedsNoTemporaryFileAndHasTheExactLength) {
  CreateEngine();
  const int samples = 100000;  // 2267.57 ms
  const QString wav = Tone("exact.wav", 44100, 2, samples / 44100.0);
  const QString mp3 = Path("exact.mp3");
  ASSERT_TRUE(EncodeMp3(wav, mp3));
  for (const bool hq : {true, false}) {
    ASSERT_TRUE(Load(mp3, hq)) << hq;
    // 100000 samples are 2267.57 ms, rounded up to 2268. MP3 holds whole frames of 1152 samples,
    // so a length that counted the padding would be at least 87 frames, or 100224 samples, and
    // read about 2273.
    EXPECT_EQ(AudioPlayer->FSongLength, 2268) << hq;
    EXPECT_FALSE(AudioPlayer->FPlaying);
  }
  // The loop ended on LQ, so the song is loaded on HQ once more before the HQ state is checked.
  ASSERT_TRUE(Load(mp3, true));
  EXPECT_TRUE(AudioPlayer->FTempFile.isEmpty());
  EXPECT_EQ(AudioPlayer->FChannels, 2);
  EXPECT_EQ(AudioPlayer->FSampleRate, 44100);
  EXPECT_EQ(AudioPlayer->FBitsPerSample, 16);
  EXPECT_TRUE(AudioPlayer->FDiracReady);
  EXPECT_EQ(BASS_ChannelIsActive(AudioPlayer->FOutStream), BASS_ACTIVE_STOPPED);
  EXPECT_TRUE(boxes.empty());
}

// The first case differs from the 44100 Hz stereo target in rate alone, the second in both rate
// and channel count.
struct ConvertCase {
  int rate, channels;
};

class ConvertTest : public LoadingTest, public ::testing::WithParamInterface<ConvertCase> {};

TEST_P(ConvertTest, ConvertsWithTheGaugeAndPlaysInTune) {
  CreateEngine();
  const ConvertCase c = GetParam();
  const QString song = Tone("convert.wav", c.rate, c.channels, 4.0);
  // Watch the gauge while the conversion lets window messages run.
  std::vector<qint64> progress;
  bool shownDuring = false;
  QTimer watch;
  // Load blocks this thread, so the zero-interval timer fires only when the conversion processes
  // events. isVisibleTo tells whether the gauge would show if the main window did, so the window
  // itself need not be on screen.
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (MainForm->SaveTrackBar->isVisibleTo(MainForm)) shownDuring = true;
    progress.push_back(MainForm->SaveTrackBar->progress());
  });
  watch.start(0);
  ASSERT_TRUE(Load(song, true));
  watch.stop();
  EXPECT_TRUE(shownDuring);
  EXPECT_FALSE(MainForm->SaveTrackBar->isVisibleTo(MainForm));
  EXPECT_EQ(MainForm->SaveTrackBar->maximum(), 4000);
  ASSERT_GE(progress.size(), 3u);
  // Equal neighbours are allowed, since the timer can fire more than once between two steps of the
  // gauge.
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  // The last tick may come before the conversion ends, so the reading only has to be past three
  // quarters of 4000.
  EXPECT_GT(progress.back(), 3000);
  EXPECT_EQ(AudioPlayer->FSongLength, 4000);

  const QString temp = AudioPlayer->FTempFile;
  ASSERT_FALSE(temp.isEmpty());
  EXPECT_EQ(QFileInfo(temp).fileName(), "Tonalift_Temp.wav");
  struct stat st {};
  ASSERT_EQ(stat(QFile::encodeName(QFileInfo(temp).path()).constData(), &st), 0);
  // The mask drops the file type bits; what remains must give the directory to its owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, getuid());
  SF_INFO info{};
  SNDFILE* file = sf_open(QFile::encodeName(temp).constData(), SFM_READ, &info);
  ASSERT_NE(file, nullptr);
  sf_close(file);
  EXPECT_EQ(info.samplerate, 44100);
  EXPECT_EQ(info.channels, 2);
  EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  // 4 s make 176400 frames; the 64 frames of slack, about 1.5 ms, leave room for the resampler's
  // ends.
  EXPECT_NEAR(double(info.frames), 4.0 * 44100, 64);
  EXPECT_EQ(AudioPlayer->FChannels, 2);
  EXPECT_EQ(AudioPlayer->FSampleRate, 44100);
  EXPECT_EQ(AudioPlayer->FBitsPerSample, 16);

  AudioPlayer->Play();
  ASSERT_TRUE(AudioPlayer->FPlaying);
  // Playback settles before the recording starts, and only the last 44100 frames of it are
  // measured.
  RunEvents(700);
  MonitorRecorder recorder(sink->name);
  RunEvents(1100);
  const std::vector<float> left = Channel(recorder.Stop(), 2, 0);
  ASSERT_GE(left.size(), 44100u);
  // A 48000 Hz song played unconverted at 44100 Hz would sound at 404 Hz, about 147 cents flat.
  // That lies inside the searched range of 374 to 506 Hz, so it would be found and fail the 3 cent
  // limit.
  EXPECT_NEAR(Cents(PeakFrequency(left, left.size() - 44100, 44100, 440.0 * 0.85, 440.0 * 1.15, kMonitorRate), 440.0),
              0.0, 3.0);
  EXPECT_TRUE(boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Formats, ConvertTest, ::testing::Values(ConvertCase{48000, 2}, ConvertCase{22050, 1}),
                         [](const auto& info) {
                           // Gives names such as Rate48000Channels2, as test names may hold only
                           // letters, digits and underscores and must be unique.
                           return QStringLiteral("Rate%1Channels%2")
                               .arg(info.param.rate)
                               .arg(info.param.channels)
                               .toStdString();
                         });

TEST_F(LoadingTest, FormatsRefusedOnHqLoadOnLq) {
  CreateEngine();
  struct Case {
    QString path;
    QString message;
  };
  const std::vector<float> surround = Sine(440.0, 1.0, 44100, 6);
  ASSERT_TRUE(WriteWav(Path("surround.wav"), surround, 44100, 6, SF_FORMAT_PCM_16));
  const Case cases[] = {
      {Path("surround.wav"), "Only mono/stereo files are currently supported!"},
      {Tone("eight.wav", 44100, 2, 1.0, SF_FORMAT_PCM_U8), "8 bit resolution not supported!"},
  };
  // Each file is refused on HQ with exactly one message and then loads on LQ, which also shows
  // that a refusal leaves the player usable.
  for (const Case& c : cases) {
    boxes.clear();
    EXPECT_FALSE(Load(c.path, true)) << c.path.toStdString();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, c.message);
    EXPECT_EQ(boxes[0].caption, ApplicationTitle);
    EXPECT_EQ(AudioPlayer->FDecodeLeft, 0u);
    boxes.clear();
    EXPECT_TRUE(Load(c.path, false)) << c.path.toStdString();
    EXPECT_TRUE(boxes.empty());
    // A fresh LQ load leaves its output stream paused, whereas a fresh HQ load leaves it stopped.
    EXPECT_EQ(BASS_ChannelIsActive(AudioPlayer->FOutStream), BASS_ACTIVE_PAUSED);
  }
}

TEST_F(LoadingTest, UndecodableFileFailsSilentlyOnLqAndWithTheOpenErrorOnHq) {
  CreateEngine();
  const QString junk = Path("junk.mp3");
  QFile file(junk);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // A run of one repeated letter holds no MPEG frame sync, so the file is an MP3 in name only.
  file.write(QByteArray(5000, 'x'));
  file.close();
  EXPECT_FALSE(Load(junk, false));
  EXPECT_TRUE(boxes.empty());
  EXPECT_FALSE(Load(junk, true));
  ASSERT_EQ(boxes.size(), 1u);
  // Only the start and the end of the text are compared; the BASS error name between them is left
  // open.
  EXPECT_TRUE(boxes[0].text.startsWith("Open error 0: error creating HQ stream!\rError BASS_ERROR_"))
      << boxes[0].text.toStdString();
  EXPECT_TRUE(boxes[0].text.endsWith("\r\nThis file is not a song Tonalift can read. It reads MP3, WAV, AIFF, FLAC, "
                                     "Ogg, Opus, M4A, AAC, WMA, WavPack and the sound of videos."))
      << boxes[0].text.toStdString();
  EXPECT_EQ(boxes[0].caption, ApplicationTitle);
}

TEST_F(LoadingTest, ASecondLoadReleasesTheFirstSongAndItsTemporaryFile) {
  CreateEngine();
  // The mono song has to be converted and so owns a temporary file; the stereo one plays directly
  // and has none.
  const QString mono = Tone("mono.wav", 22050, 1, 1.5);
  const QString stereo = Tone("stereo.wav", 44100, 2, 1.5);
  ASSERT_TRUE(Load(mono, true));
  const QString temp = AudioPlayer->FTempFile;
  const DWORD left = AudioPlayer->FDecodeLeft, right = AudioPlayer->FDecodeRight, carrier = AudioPlayer->FOutStream;
  ASSERT_TRUE(QFile::exists(temp));
  // The first song is playing when it is replaced, so the release is tested on streams in use.
  AudioPlayer->Play();
  RunEvents(200);
  ASSERT_TRUE(Load(stereo, true));
  EXPECT_FALSE(QFile::exists(temp));
  EXPECT_TRUE(AudioPlayer->FTempFile.isEmpty());
  EXPECT_FALSE(Alive(left));
  EXPECT_FALSE(Alive(right));
  EXPECT_FALSE(Alive(carrier));
  EXPECT_FALSE(AudioPlayer->FPlaying);

  // The next loads go from HQ to LQ and back, so each engine has to release what the other one
  // created.
  const DWORD hqLeft = AudioPlayer->FDecodeLeft, hqCarrier = AudioPlayer->FOutStream;
  ASSERT_TRUE(Load(stereo, false));
  EXPECT_FALSE(Alive(hqLeft));
  EXPECT_FALSE(Alive(hqCarrier));
  const DWORD tempo = AudioPlayer->FOutStream;
  ASSERT_TRUE(Load(mono, true));
  EXPECT_FALSE(Alive(tempo));
  EXPECT_TRUE(boxes.empty());
  // The temporary file of the loaded song goes at teardown.
  const QString last = AudioPlayer->FTempFile;
  ASSERT_TRUE(QFile::exists(last));
  delete AudioPlayer;
  // Without this the global would still point at the deleted player when the fixture tears down.
  AudioPlayer = nullptr;
  EXPECT_FALSE(QFile::exists(last));
}

TEST_F(LoadingTest, ALoadDuringAConversionSupersedesItCleanly) {
  CreateEngine();
  const QString longMono = Tone("long.wav", 22050, 1, 60.0);
  const QString stereo = Tone("stereo.wav", 44100, 2, 1.5);
  bool innerResult = false;
  bool innerDone = false;
  // The timer is queued before the long load starts and fires when its conversion processes
  // events, so the second load runs from start to end nested inside the first.
  QTimer::singleShot(0, [&] {
    innerResult = Load(stereo, true);
    innerDone = true;
  });
  // The outer load returns only after the inner one has finished. It must report failure without a
  // message and leave the inner song's streams and state alone.
  EXPECT_FALSE(Load(longMono, true));
  ASSERT_TRUE(innerDone);
  EXPECT_TRUE(innerResult);
  EXPECT_TRUE(boxes.empty());
  EXPECT_TRUE(AudioPlayer->FTempFile.isEmpty());
  EXPECT_TRUE(Alive(AudioPlayer->FDecodeLeft));
  EXPECT_TRUE(Alive(AudioPlayer->FDecodeRight));
  EXPECT_FALSE(MainForm->SaveTrackBar->isVisibleTo(MainForm));
  // 1500 ms is the inner song's length; the replaced one would read 60000.
  EXPECT_EQ(AudioPlayer->FSongLength, 1500);
  EXPECT_EQ(AudioPlayer->FChannels, 2);
  AudioPlayer->Play();
  EXPECT_TRUE(AudioPlayer->FPlaying);
}

TEST_F(LoadingTest, AConversionBeyondTheWavSizeLimitIsRefused) {
  CreateEngine();
  // Seven hours of silent 8 kHz mono MPEG-2.5 Layer III frames (72 bytes, 576
  // samples each): its 16-bit stereo 44100 Hz rendering would need 4.4 GB.
  const QString song = Path("seven_hours.mp3");
  QFile file(song);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  QByteArray frame(72, '\0');
  frame[0] = char(0xFF), frame[1] = char(0xE3), frame[2] = char(0x18), frame[3] = char(0xC0);
  // Comes to exactly 350000 frames, written below as 35 chunks of 10000 frames, a file of 25.2 MB.
  const int frames = 7 * 3600 * 8000 / 576;
  QByteArray chunk;
  for (int i = 0; i < 10000; ++i) chunk += frame;
  for (int i = 0; i < frames; i += 10000) file.write(chunk);
  file.close();
  // 25200 s at 176400 bytes a second are 4445280000 bytes, more than the 4294967295 that a WAV
  // file's 32-bit size field can hold.
  EXPECT_FALSE(Load(song, true));
  EXPECT_NEAR(AudioPlayer->FSongLength, 7 * 3600 * 1000, 1000);  // it decoded; only the size is refused
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Error converting sampling rate to 44100Hz!");
  EXPECT_TRUE(AudioPlayer->FTempFile.isEmpty());
  EXPECT_FALSE(QFile::exists(AudioPlayer->GetTempDir() + "/Tonalift_Temp.wav"));
  EXPECT_FALSE(MainForm->SaveTrackBar->isVisibleTo(MainForm));
}
