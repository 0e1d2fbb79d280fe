// The song's key in the window: its name before and after every transposition, the
// fine tuning in cents on both engines as the audio server plays it, and the
// recording's tuning with the click that corrects it.
#include <QFontMetrics>
#include <QLabel>
#include <QProcess>
#include <QTest>
#include <cmath>

#include "app/TL_Main.h"
#include "app/forms.h"
#include "engine/TL_AudioPlayer.h"
#include "platform/audio/analysis/key_detector.h"
#include "platform/widgets/skin_widgets.h"
#include "ui/main/KeyDisplay.h"
#include "ui/window_test_support.h"

namespace window_test {
namespace {

using tonalift::ui::KeyDisplayText;
using tonalift::ui::RecordedTuningText;

// Each key as its signature spells it, from C up.
const char* const kMajorNames[12] = {"C", "D♭", "D", "E♭", "E", "F", "F♯", "G", "A♭", "A", "B♭", "B"};
const char* const kMinorNames[12] = {"C", "C♯", "D", "E♭", "E", "F", "F♯", "G", "G♯", "A", "B♭", "B"};

QString Named(int tonic, bool minor) {
  return QString::fromUtf8(minor ? kMinorNames[tonic] : kMajorNames[tonic]) + (minor ? " minor" : " major");
}

TEST(KeyDisplayText, NamesTheSongsKeyAndTheKeyHeardAfterEveryTransposition) {
  for (const bool minor : {false, true}) {
    for (int tonic = 0; tonic < 12; ++tonic) {
      for (int semitones = -12; semitones <= 12; ++semitones) {
        const QString song = Named(tonic, minor);
        const QString heard = Named(((tonic + semitones) % 12 + 12) % 12, minor);
        EXPECT_EQ(KeyDisplayText({tonic, minor}, semitones, 0), semitones == 0 ? song : song + " → " + heard)
            << song.toStdString() << " " << semitones;
      }
    }
  }
  EXPECT_EQ(KeyDisplayText({9, true}, 3, 0), "A minor → C minor");
  EXPECT_EQ(KeyDisplayText({5, false}, 5, 0), "F major → B♭ major");
  EXPECT_EQ(KeyDisplayText({3, true}, 0, -23), "E♭ minor → E♭ minor -23 cents");
  EXPECT_EQ(KeyDisplayText({2, false}, -12, 37), "D major → D major +37 cents");
  EXPECT_EQ(KeyDisplayText(MusicalKey{}, 3, 0), "");
}

TEST(KeyDisplayText, TellsTheRecordingsTuningInWholeCents) {
  const KeyEstimate noKey;
  EXPECT_EQ(RecordedTuningText(noKey), "");
  const std::pair<double, const char*> cases[] = {
      {23.4, "recorded +23 cents"}, {-12.6, "recorded -13 cents"}, {0.4, "recorded in tune"}, {-1.2, "recorded -1 cent"},
      {49.9, "recorded +50 cents"}};
  for (const auto& [cents, text] : cases) EXPECT_EQ(RecordedTuningText({{2, false}, 0.1, cents}), text) << cents;
}

// A band song of known key at A = `hz`, from the song generator; empty when it failed.
QString BandSong(const QString& name, const QString& key, double hz) {
  const QString path = TestFolder("songs") + "/" + name;
  QProcess synth;
  synth.start("/usr/bin/python3", {TONALIFT_SOURCE_DIR "/resources/demo/song_synth.py", "--key", key, "--bpm", "104",
                                   "--seconds", "14", "--channels", "2", "--tuning", QString::number(hz), "--seed",
                                   "3", "--out", path});
  return synth.waitForFinished(60000) && synth.exitCode() == 0 ? path : QString();
}

int ShownRecordedCents() {
  const QString text = MainForm->L_RecordedTuning->text();
  return text.section(' ', 1, 1).toInt();
}

class KeyDisplay : public WindowTest {};

TEST_F(KeyDisplay, ShowsTheKeyAndTuningFoundOnLoadAndFollowsEveryChange) {
  const QString song = BandSong("eb_minor_446.wav", "Eb minor", 446.0);
  ASSERT_FALSE(song.isEmpty());
  ASSERT_TRUE(LoadSong(song, false));
  EXPECT_EQ(MainForm->L_Key->text(), "E♭ minor");
  EXPECT_NEAR(ShownRecordedCents(), 23, 2) << MainForm->L_RecordedTuning->text().toStdString();

  for (int i = 0; i < 3; ++i) QTest::mouseClick(MainForm->Btn_TransposeUp, Qt::LeftButton);
  QTest::mouseClick(MainForm->Btn_TransposeUp, Qt::LeftButton, Qt::ShiftModifier);
  QTest::mouseClick(MainForm->Btn_TransposeUp, Qt::LeftButton, Qt::ShiftModifier);
  QTest::mouseClick(MainForm->Btn_TransposeDown, Qt::LeftButton, Qt::ControlModifier);
  EXPECT_EQ(MainForm->FTranspose, 3);
  EXPECT_EQ(MainForm->FCents, 1);
  EXPECT_EQ(MainForm->L_Transpose->text(), "3");
  EXPECT_EQ(MainForm->L_Key->text(), "E♭ minor → F♯ minor +1 cent");

  QTest::mouseClick(MainForm->L_RecordedTuning, Qt::LeftButton);
  EXPECT_EQ(MainForm->FCents, -ShownRecordedCents());
  EXPECT_EQ(MainForm->L_Key->text(), QString("E♭ minor → F♯ minor %1 cents").arg(MainForm->FCents));
  EXPECT_FLOAT_EQ(AudioPlayer->FPitchSemitones, float(3 + MainForm->FCents / 100.0));

  QTest::mouseClick(MainForm->L_TransposeChange, Qt::LeftButton);
  EXPECT_EQ(MainForm->FCents, 0);
  EXPECT_EQ(MainForm->L_Key->text(), "E♭ minor");

  // The cents stop at 50 either way.
  MainForm->SetCents(48);
  for (int i = 0; i < 4; ++i) MainForm->TransposeCents(1);
  EXPECT_EQ(MainForm->FCents, 50);
  MainForm->SetCents(-49);
  for (int i = 0; i < 4; ++i) MainForm->TransposeCents(-1);
  EXPECT_EQ(MainForm->FCents, -50);
}

TEST_F(KeyDisplay, TheLongestTextsFitTheirLabels) {
  const QFontMetrics key(MainForm->L_Key->font());
  for (const bool minor : {false, true})
    for (int tonic = 0; tonic < 12; ++tonic)
      for (int semitones = -12; semitones <= 12; ++semitones)
        for (const int cents : {-50, 50}) {
          const QString text = KeyDisplayText({tonic, minor}, semitones, cents);
          EXPECT_LE(key.horizontalAdvance(text), MainForm->L_Key->contentsRect().width()) << text.toStdString();
        }
  const QFontMetrics tuning(MainForm->L_RecordedTuning->font());
  for (const double cents : {-50.0, 50.0}) {
    const QString text = RecordedTuningText({{0, false}, 0.1, cents});
    EXPECT_LE(tuning.horizontalAdvance(text), MainForm->L_RecordedTuning->contentsRect().width()) << text.toStdString();
  }
}

}  // namespace
}  // namespace window_test

namespace window_test {
namespace {

// What the window's own server sink plays over `ms` milliseconds of playback, left
// channel, the first half second left out (the engines settle).
std::vector<float> Heard(int ms) {
  MonitorRecorder recorder(OwnServerSink());
  RunEvents(ms);
  std::vector<float> left = Channel(recorder.Stop(), 2, 0);
  const std::size_t settle = std::min<std::size_t>(left.size(), kMonitorRate / 2);
  left.erase(left.begin(), left.begin() + static_cast<std::ptrdiff_t>(settle));
  return left;
}

struct CentsCase {
  bool hq;
  int semitones;
  int cents;
};

void PrintTo(const CentsCase& c, std::ostream* out) {
  *out << (c.hq ? "HQ " : "LQ ") << c.semitones << " semitones " << c.cents << " cents";
}

class FineTuning : public WindowTest, public ::testing::WithParamInterface<CentsCase> {};

// A 440 Hz tone transposed by semitones and cents plays at 440 x 2^((n + c/100)/12).
TEST_P(FineTuning, TheServerPlaysTheToneThatManyCentsAway) {
  const CentsCase& c = GetParam();
  if (!UseOwnServerSink()) GTEST_SKIP() << "needs the test audio server";
  static const QString tone = SineSong("tone440.wav", 20.0, [](double) { return 440.0; });
  ASSERT_TRUE(LoadSong(tone, c.hq));
  for (int i = 0; i < std::abs(c.semitones); ++i)
    c.semitones > 0 ? MainForm->Btn_TransposeUpClick() : MainForm->Btn_TransposeDownClick();
  MainForm->SetCents(c.cents);
  MainForm->Btn_PlayClick();
  const std::vector<float> heard = Heard(2000);
  MainForm->Btn_StopClick();
  ASSERT_GT(heard.size(), std::size_t(kMonitorRate));
  const double expected = 440.0 * std::pow(2.0, (c.semitones + c.cents / 100.0) / 12.0);
  // The median period: a dropout under load shifts no reading.
  const double measured = MedianSineFrequency(heard, kMonitorRate);
  EXPECT_NEAR(Cents(measured, expected), 0.0, 1.0) << measured << " Hz";
}

INSTANTIATE_TEST_SUITE_P(BothEngines, FineTuning,
                         ::testing::Values(CentsCase{true, 0, 37}, CentsCase{false, 0, 37}, CentsCase{true, -2, -15},
                                           CentsCase{false, 3, -50}));

class TuningCorrection : public WindowTest {};

// A song recorded at A = 446 Hz is shown 23 cents sharp; after the correction it plays
// at A = 440 Hz, in the key shown.
TEST_F(TuningCorrection, ASongAt446HzPlaysAt440AfterTheCorrection) {
  if (!UseOwnServerSink()) GTEST_SKIP() << "needs the test audio server";
  const QString song = BandSong("d_major_446.wav", "D major", 446.0);
  ASSERT_FALSE(song.isEmpty());
  ASSERT_TRUE(LoadSong(song, true));
  EXPECT_NEAR(ShownRecordedCents(), 23, 2) << MainForm->L_RecordedTuning->text().toStdString();
  QTest::keyClick(MainForm, Qt::Key_T);
  EXPECT_EQ(MainForm->FCents, -ShownRecordedCents());
  EXPECT_EQ(MainForm->L_Key->text(), QString("D major → D major %1 cents").arg(MainForm->FCents));
  MainForm->Btn_PlayClick();
  const std::vector<float> heard = Heard(10000);
  MainForm->Btn_StopClick();
  KeyDetector detector(kMonitorRate);
  detector.process(heard.data(), heard.size());
  const KeyEstimate played = detector.finish();
  EXPECT_EQ(KeyName(played.key), "D major");
  // The correction is in whole cents: what is left of the song's 23.45 cents is within
  // one cent, and the tuning heard is that rest, within the detector's own accuracy.
  const double left = 1200.0 * std::log2(446.0 / 440.0) + MainForm->FCents;
  EXPECT_LE(std::abs(left), 1.0);
  EXPECT_NEAR(played.tuningCents, left, 1.0);
}

}  // namespace
}  // namespace window_test
