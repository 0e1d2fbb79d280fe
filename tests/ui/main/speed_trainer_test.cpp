// The speed trainer: the tempo steps it asks for pass after pass (a table), and the
// window's tempo following the loop's passes up to the target.
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include "app/TL_Main.h"
#include "app/forms.h"
#include "engine/TL_AudioPlayer.h"
#include "ui/practice/SpeedTrainer.h"
#include "ui/practice/SpeedTrainerDialog.h"
#include "ui/window_test_support.h"

namespace window_test {
namespace {

using tonalift::practice::TrainerPlan;
using tonalift::practice::trainerStep;

// A step is in BPM relative to the song's own tempo, so negative values are slower. The plan's
// four numbers are the start below that tempo, the step, the passes each tempo holds, and the
// target.
TEST(SpeedTrainerPlan, StepsPassAfterPassUpToTheTarget) {
  struct Case {
    TrainerPlan plan;
    std::vector<int> steps;  // after 0, 1, 2, ... passes
  };
  // Only whole groups of passes count. With {20, 5, 3, -10}, 5 passes hold one group of three, so
  // -20 + 5 = -15; 6 passes give -10, and the seventh stays there.
  const Case cases[] = {
      {{10, 2, 2, 0}, {-10, -10, -8, -8, -6, -6, -4, -4, -2, -2, 0, 0, 0}},
      {{10, 3, 1, 0}, {-10, -7, -4, -1, 0, 0}},   // the last step stops at the target
      {{5, 2, 1, 4}, {-5, -3, -1, 1, 3, 4, 4}},   // on past the song's own tempo
      {{20, 5, 3, -10}, {-20, -20, -20, -15, -15, -15, -10, -10}},
      {{0, 1, 1, 0}, {0, 0}},                     // already at the target
  };
  for (const Case& c : cases)
    for (std::size_t passes = 0; passes < c.steps.size(); ++passes)
      EXPECT_EQ(trainerStep(c.plan, std::int64_t(passes)), c.steps[passes])
          << c.plan.startBelow << "/" << c.plan.step << "/" << c.plan.everyPasses << " after " << passes;
}

class SpeedTrainerTest : public WindowTest {};

TEST_F(SpeedTrainerTest, TheTempoLabelClimbsWithThePassesAndStopsAtTheTarget) {
  ASSERT_TRUE(LoadSong(ClickSong("trainer.wav", 20.0, 120.0), /*hq=*/false));
  ASSERT_EQ(MainForm->L_Tempo->text(), "120");
  tonalift::practice::SpeedTrainer trainer(*MainForm);
  // The refused start leaves the trainer usable: the same object is started again below, once the
  // loop is on.
  EXPECT_FALSE(trainer.start({6, 2, 1, 0})) << "no loop yet";
  AudioPlayer->SetLoopStart(1000);
  AudioPlayer->SetLoopEnd(1600);
  ASSERT_TRUE(AudioPlayer->SetLoopOn(true));
  AudioPlayer->SeekTo(1000);
  ASSERT_TRUE(trainer.start({6, 2, 1, 0}));
  // Read before playback begins, because start() itself applies the first tempo: 120 - 6 = 114.
  QStringList labels{MainForm->L_Tempo->text()};
  MainForm->Btn_PlayClick();
  // The label is compared before running() is asked, so the final 120 is still recorded in the
  // call that finds the trainer stopped. A timeout shows in the running() check below.
  RunEventsUntil([&] {
    if (MainForm->L_Tempo->text() != labels.last()) labels << MainForm->L_Tempo->text();
    return !trainer.running();
  }, 10000);
  EXPECT_EQ(labels, QStringList({"114", "116", "118", "120"}));
  EXPECT_EQ(MainForm->FTempoStep, 0);
  EXPECT_FALSE(trainer.running());
}

// On the HQ engine, whose tempo changes move the decode channels back to what is heard:
// each tempo holds for the passes the plan asks, counted where the song goes back to A.
TEST_F(SpeedTrainerTest, EachTempoHoldsForThePlannedPassesOnTheHqEngine) {
  ASSERT_TRUE(LoadSong(ClickSong("trainer-hq.wav", 20.0, 120.0), /*hq=*/true));
  ASSERT_EQ(MainForm->L_Tempo->text(), "120");
  AudioPlayer->SetLoopStart(1000);
  AudioPlayer->SetLoopEnd(2500);
  ASSERT_TRUE(AudioPlayer->SetLoopOn(true));
  AudioPlayer->SeekTo(1000);
  tonalift::practice::SpeedTrainer trainer(*MainForm);
  ASSERT_TRUE(trainer.start({4, 2, 2, 0}));
  QStringList labels{MainForm->L_Tempo->text()};
  // Runs parallel to labels: one count of passes for each tempo shown, the last entry belonging to
  // the current one.
  std::vector<int> passesShown{0};
  std::int64_t last = AudioPlayer->PositionMs();
  MainForm->Btn_PlayClick();
  RunEventsUntil([&] {
    const std::int64_t now = AudioPlayer->PositionMs();
    // Half the 1500 ms loop separates a return from B to A, a jump of about 1500 ms, from the
    // small backward moves of a tempo change. Counting comes before the label check, so a pass
    // that brings a new tempo is credited to the old one.
    if (now < last - 750) ++passesShown.back();
    last = now;
    if (MainForm->L_Tempo->text() != labels.last()) {
      labels << MainForm->L_Tempo->text();
      passesShown.push_back(0);
    }
    return !trainer.running();
  }, 20000);
  EXPECT_EQ(labels, QStringList({"116", "118", "120"}));
  // Guards the indexing below. The count for 120 is not compared, since polling ends with the
  // trainer and need not cover a full hold.
  ASSERT_EQ(passesShown.size(), 3u);
  EXPECT_EQ(passesShown[0], 2) << "116";
  EXPECT_EQ(passesShown[1], 2) << "118";
}

TEST_F(SpeedTrainerTest, ItsDialogOpensWithTheDefaultPlan) {
  tonalift::practice::showSpeedTrainer(*MainForm);
  auto* dialog = MainForm->findChild<tonalift::practice::SpeedTrainerDialog*>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  // Compared with a default-built plan rather than a number, so the test follows a changed
  // default.
  EXPECT_EQ(dialog->startBelow->value(), TrainerPlan{}.startBelow);
  dialog->hide();
}

TEST_F(SpeedTrainerTest, ItsDialogNoLongerSaysTrainingOnceTheTrainerReachedTheTarget) {
  ASSERT_TRUE(LoadSong(ClickSong("trainer-dialog.wav", 20.0, 120.0), /*hq=*/false));
  AudioPlayer->SetLoopStart(1000);
  AudioPlayer->SetLoopEnd(1600);
  ASSERT_TRUE(AudioPlayer->SetLoopOn(true));
  AudioPlayer->SeekTo(1000);
  tonalift::practice::showSpeedTrainer(*MainForm);
  auto* dialog = MainForm->findChild<tonalift::practice::SpeedTrainerDialog*>();
  ASSERT_NE(dialog, nullptr);
  dialog->startBelow->setValue(2);
  dialog->step->setValue(2);
  dialog->everyPasses->setValue(1);
  dialog->startButton->click();
  // Without this check a trainer that never started would end the wait at once, and the idle texts
  // expected at the end could pass unnoticed.
  ASSERT_TRUE(dialog->trainer().running());
  EXPECT_EQ(dialog->startButton->text(), "Stop");
  EXPECT_FALSE(dialog->state->text().isEmpty());
  MainForm->Btn_PlayClick();
  RunEventsUntil([&] { return !dialog->trainer().running(); }, 10000);
  ASSERT_FALSE(dialog->trainer().running());
  EXPECT_EQ(dialog->startButton->text(), "Start");
  EXPECT_EQ(dialog->state->text(), "") << "the finished trainer's dialog still reads as training";
  dialog->hide();
}

}  // namespace
}  // namespace window_test
