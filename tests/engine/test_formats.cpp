// Every song format on both engines, each file made from a known sine by the usual
// tool: the length exact to the sample, a seek that lands on a known sample, and the
// song heard in tune three semitones up through the audio server.
#include <gtest/gtest.h>

#include <QStringList>
#include <cmath>
#include <sndfile.h>

#include "app/TL_Main.h"
#include "app/forms.h"
#include "engine/TL_AudioPlayer.h"
#include "engine_fixture.h"
#include "support/child_process.h"

namespace {

constexpr double kHz = 440.0;
constexpr float kAmplitude = 0.5f;
constexpr double kSeconds = 3.0;

struct SongFormat {
  const char* name;
  const char* file;
  int rate;  // of the source and of what the file decodes to
  int bits;  // the HQ engine's FBitsPerSample
  const char* tool;
  const char* arguments;  // {in} and {out} stand for the WAV and the song
};

QStringList Arguments(const char* text, const QString& in, const QString& out) {
  QStringList arguments = QString::fromLatin1(text).split(' ', Qt::SkipEmptyParts);
  for (QString& a : arguments) {
    if (a == "{in}") a = in;
    if (a == "{out}") a = out;
  }
  return arguments;
}

// How far decoded frames at `first` are from the source sine at `first + shift`, as RMS.
double SineError(const std::vector<float>& stereo, long first, long shift, int rate) {
  double sum = 0.0;
  const long frames = long(stereo.size() / 2);
  for (long i = 0; i < frames; ++i) {
    const double expected = kAmplitude * std::sin(2.0 * M_PI * kHz * double(first + shift + i) / rate);
    sum += (stereo[std::size_t(2 * i)] - expected) * (stereo[std::size_t(2 * i)] - expected);
  }
  return std::sqrt(sum / double(frames));
}

class FormatTest : public EngineTest, public ::testing::WithParamInterface<SongFormat> {
 protected:
  QString Make() {
    const SongFormat& f = GetParam();
    const QString wav = Path("source.wav");
    EXPECT_TRUE(WriteWav(wav, Sine(kHz, kSeconds, f.rate, 2, kAmplitude), f.rate, 2, SF_FORMAT_PCM_16));
    const QString song = Path(f.file);
    EXPECT_TRUE(child_process::Run(f.tool, Arguments(f.arguments, wav, song), 60000).ok) << f.tool;
    return song;
  }
  // Plays the loaded song three semitones up and returns the pitch error in cents.
  double CentsAfterThreeUp() {
    AudioPlayer->Play();
    RunEvents(200);
    AudioPlayer->Pause();
    AudioPlayer->SetPitch(3.0f);
    AudioPlayer->Play();
    RunEvents(500);
    MonitorRecorder recorder(sink->name);
    RunEvents(800);
    const std::vector<float> left = Channel(recorder.Stop(), 2, 0);
    AudioPlayer->Stop();
    if (left.size() < 22050) return 1e9;
    const double expected = kHz * std::pow(2.0, 3.0 / 12.0);
    return Cents(PeakFrequency(left, left.size() - 22050, 22050, expected * 0.85, expected * 1.15, kMonitorRate),
                 expected);
  }
};

}  // namespace

TEST_P(FormatTest, ExactLengthSeekAndPitchOnBothEngines) {
  if (!NeedsServer()) return;
  CreateEngine();
  const SongFormat& f = GetParam();
  const QString song = Make();
  const long frames = std::lrint(kSeconds * f.rate);
  const int lengthMs = int(std::nearbyint(frames * 1000.0 / f.rate));

  // HQ: the decoding channel holds exactly the source's samples and seeks onto them.
  ASSERT_TRUE(Load(song, true)) << (boxes.empty() ? "" : boxes[0].text.toStdString());
  EXPECT_EQ(AudioPlayer->FSongLength, lengthMs);
  EXPECT_EQ(AudioPlayer->FChannels, 2);
  EXPECT_EQ(AudioPlayer->FSampleRate, 44100);
  EXPECT_EQ(AudioPlayer->FBitsPerSample, f.bits);
  EXPECT_EQ(AudioPlayer->FTempFile.isEmpty(), f.rate == 44100) << "converted exactly when not at 44100 Hz";
  if (f.rate == 44100) {
    EXPECT_EQ(BASS_ChannelGetLength(AudioPlayer->FDecodeLeft, BASS_POS_BYTE), QWORD(frames) * 8);
    const long at = 50001;
    ASSERT_TRUE(BASS_ChannelSetPosition(AudioPlayer->FDecodeLeft, QWORD(at) * 8, BASS_POS_BYTE));
    std::vector<float> part(2 * 2048);
    ASSERT_EQ(BASS_ChannelGetData(AudioPlayer->FDecodeLeft, part.data(), DWORD(part.size() * 4)), part.size() * 4);
    const double error = SineError(part, at, 0, f.rate);
    EXPECT_LT(error, 0.015) << "the seek lands on sample " << at;
    EXPECT_LT(error * 2.0, std::min(SineError(part, at, 1, f.rate), SineError(part, at, -1, f.rate)));
    ASSERT_TRUE(BASS_ChannelSetPosition(AudioPlayer->FDecodeLeft, 0, BASS_POS_BYTE));
  }
  EXPECT_NEAR(CentsAfterThreeUp(), 0.0, 3.0) << "HQ";

  // LQ: the tempo stream has the same length and streams the file directly.
  ASSERT_TRUE(Load(song, false));
  EXPECT_EQ(AudioPlayer->FSongLength, lengthMs);
  const QWORD lqBytes = BASS_ChannelGetLength(AudioPlayer->FOutStream, BASS_POS_BYTE);
  EXPECT_NEAR(BASS_ChannelBytes2Seconds(AudioPlayer->FOutStream, lqBytes), kSeconds, 0.5 / f.rate);
  EXPECT_NEAR(CentsAfterThreeUp(), 0.0, 3.0) << "LQ";
  EXPECT_TRUE(boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Songs, FormatTest,
    ::testing::Values(
        SongFormat{"Flac", "song.flac", 44100, 16, "flac", "-s -f {in} -o {out}"},
        SongFormat{"OggVorbis", "song.ogg", 44100, 16, "sox", "{in} -C 5 {out}"},
        SongFormat{"Opus", "song.opus", 48000, 16, "opusenc", "--quiet {in} {out}"},
        SongFormat{"M4aAac", "song.m4a", 44100, 16, "ffmpeg", "-nostdin -v error -i {in} -c:a aac -b:a 192k {out}"},
        SongFormat{"M4aAlac", "song.m4a", 44100, 16, "ffmpeg", "-nostdin -v error -i {in} -c:a alac {out}"},
        SongFormat{"Mp4Video", "lesson.mp4", 44100, 16, "ffmpeg",
                   "-nostdin -v error -f lavfi -i testsrc=size=64x48:rate=10 -i {in} -shortest -c:v libx264 "
                   "-c:a aac -b:a 192k {out}"},
        SongFormat{"MovVideo", "lesson.mov", 44100, 16, "ffmpeg",
                   "-nostdin -v error -f lavfi -i testsrc=size=64x48:rate=10 -i {in} -shortest -c:v mpeg4 "
                   "-c:a aac -b:a 192k {out}"},
        SongFormat{"MkvVideoFlac", "lesson.mkv", 44100, 16, "ffmpeg",
                   "-nostdin -v error -f lavfi -i testsrc=size=64x48:rate=10 -i {in} -shortest -c:v mpeg4 "
                   "-c:a flac {out}"},
        SongFormat{"WebmVideoOpus", "lesson.webm", 48000, 16, "ffmpeg",
                   "-nostdin -v error -f lavfi -i testsrc=size=64x48:rate=10 -i {in} -shortest -c:v libvpx "
                   "-c:a libopus {out}"},
        SongFormat{"Mp3", "song.mp3", 44100, 16, "lame", "--quiet -b 192 {in} {out}"}),
    [](const auto& info) { return std::string(info.param.name); });
