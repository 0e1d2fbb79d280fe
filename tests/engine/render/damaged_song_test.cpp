// Saving songs whose content is damaged: samples that are not numbers or far beyond
// full scale are saved as the song around them; a file that cannot be read to its end,
// or holds no audio at all, fails the save and leaves nothing. Both engines and formats.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <limits>
#include <unistd.h>

#include "engine/SongDecoder.h"
#include "engine/SongExport.h"
#include "render_fixture.h"
#include "support/read_faults.h"

using namespace render_test;

namespace {


TSaveResult Save(const QString& source, const QString& target, TRenderEngine engine,
                 const TRenderProgress& progress = {}) {
  TSaveRequest request;
  request.Source = QFile::encodeName(source);
  request.Target = QFile::encodeName(target);
  EXPECT_TRUE(FormatForName(target, request.Format));
  request.Render.Engine = engine;
  request.Render.Stretch.Lambda = 203;
  request.Render.Stretch.Quality = 301;
  SetTransposition(request.Render.Stretch, 3);
  request.Render.PitchSemitones = 3.0f;
  request.Mp3Kbps = 192;
  return SaveSong(request, progress);
}

// Every engine and format, with a name for the messages.
struct Way {
  TRenderEngine engine;
  const char* extension;
  std::string name() const { return std::string(engine == TRenderEngine::Hq ? "HQ " : "LQ ") + extension; }
};
const Way kWays[] = {{TRenderEngine::Hq, "wav"}, {TRenderEngine::Hq, "mp3"}, {TRenderEngine::Lq, "wav"},
                     {TRenderEngine::Lq, "mp3"}};

struct BadSample {
  const char* name;
  float value;
};

class DamagedSamples : public ::testing::TestWithParam<BadSample> {};

// One bad sample in the middle of a 440 Hz float WAV: every save completes (MP3 saves
// used to end the program inside the encoder), and what is saved is the song three
// semitones up on both sides of it, not silence.
TEST_P(DamagedSamples, SavedOnBothEnginesAsTheSongAroundThem) {
  QTemporaryDir dir;
  std::vector<float> samples = Sine(440.0, 2.0, 44100, 2);
  samples[samples.size() / 2] = GetParam().value;
  const QString song = dir.filePath("song.wav");
  ASSERT_TRUE(WriteWav(song, samples, 44100, 2, SF_FORMAT_FLOAT));
  for (const Way& way : kWays) {
    const QString target = dir.filePath(QString("up3.") + way.extension);
    const TSaveResult result = Save(song, target, way.engine);
    ASSERT_EQ(result.status, TSaveResult::Status::Saved) << way.name() << ": " << result.message.toStdString();
    const Decoded saved = Decode(target);
    ASSERT_GT(saved.frames(), std::size_t(80000)) << way.name();
    const std::vector<float> left = Channel(saved.samples, 2, 0);
    const std::size_t quarter = saved.frames() / 4;
    // A quarter of the song on either side of the bad sample, in the middle.
    for (const std::size_t from : {quarter / 2, 2 * quarter + quarter / 2}) {
      EXPECT_NEAR(Cents(SineFrequency(left, from, quarter, 44100), kC5), 0.0, 5.0) << way.name() << " at " << from;
      EXPECT_GT(Rms(left, from, quarter), 0.3) << way.name() << " at " << from;  // a 0.5 sine: 0.35
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Values, DamagedSamples,
                         ::testing::Values(BadSample{"NaN", std::numeric_limits<float>::quiet_NaN()},
                                           BadSample{"Infinity", std::numeric_limits<float>::infinity()},
                                           BadSample{"HundredMillion", 1e8f}),
                         [](const auto& info) { return std::string(info.param.name); });

// The song's file fails while it is saved: a read error, or the file cut short. The save
// fails with that reason instead of padding the song with silence, and leaves nothing.
TEST(SongReadErrors, FailTheSaveAndLeaveNothing) {
  for (const bool cutShort : {false, true}) {
    for (const Way& way : kWays) {
      const std::string name = way.name() + (cutShort ? ", cut short" : ", read error");
      QTemporaryDir dir;
      const QString song = dir.filePath("song.wav");
      ASSERT_TRUE(WriteWav(song, Sine(440.0, 20.0, 44100, 2), 44100, 2));
      const QByteArray path = QFile::encodeName(song);
      int calls = 0;
      const TSaveResult result = Save(song, dir.filePath(QString("out.") + way.extension), way.engine, [&](double) {
        if (++calls == 3) {
          if (cutShort) EXPECT_EQ(::truncate(path.constData(), 44 + 4 * 44100 * 5), 0) << name;
          else EXPECT_GE(read_faults::BreakOpenFile(path.toStdString()), 1) << name;
        }
        return true;
      });
      EXPECT_EQ(result.status, TSaveResult::Status::Failed) << name;
      EXPECT_EQ(result.message, SongReadErrorText()) << name;
      EXPECT_EQ(FolderEntries(dir.path()), QStringList{"song.wav"}) << name;
    }
  }
}

// A WAV whose data chunk is empty (a header only) is refused, not saved as an empty
// file, on both engines and formats.
TEST(EmptySongs, AreRefusedAsHoldingNoAudio) {
  QTemporaryDir dir;
  for (const bool mono48 : {false, true}) {
    const QString song = dir.filePath("empty.wav");
    ASSERT_TRUE(WriteWav(song, {}, mono48 ? 48000 : 44100, mono48 ? 1 : 2));
    ASSERT_EQ(QFileInfo(song).size(), 44);
    for (const Way& way : kWays) {
      const TSaveResult result = Save(song, dir.filePath(QString("out.") + way.extension), way.engine);
      EXPECT_EQ(result.status, TSaveResult::Status::Failed) << way.name();
      EXPECT_EQ(result.message, QStringLiteral("The song holds no audio.")) << way.name();
      EXPECT_EQ(FolderEntries(dir.path()), QStringList{"empty.wav"}) << way.name();
    }
  }
}

}  // namespace
