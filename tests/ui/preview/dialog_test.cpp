// The HQ preview dialog as the user meets it: its design, how the main window's
// button opens it, its refusals, and the settings its Close button stores.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QTest>

#include "app/TL_Main.h"
#include "app/forms.h"
#include "engine/TL_AudioPlayer.h"
#include "platform/widgets/skin_widgets.h"
#include "preview_fixture.h"
#include "ui/preview/TL_DiracPreview.h"

using namespace preview_test;

namespace {

QStringList Entries(const QComboBox* list) {
  QStringList entries;
  for (int i = 0; i < list->count(); ++i) entries << list->itemText(i);
  return entries;
}

}  // namespace

class PreviewDialogTest : public PreviewTest {};

TEST_F(PreviewDialogTest, HasItsDesignedWindowAndControls) {
  TDiracPreviewForm* dialog = DiracPreviewForm;
  EXPECT_EQ(dialog->windowTitle(), " HQ (Rubber Band) - Parameter for Tempo/Transposer");
  EXPECT_EQ(dialog->size(), QSize(309, 115));
  EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
  const Qt::WindowFlags flags = dialog->windowFlags();
  EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(flags & (Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint));
  EXPECT_FALSE(dialog->isModal());

  EXPECT_EQ(Entries(dialog->CB_DiracLambda),
            QStringList({"Auto (Preview)", "Full time localization", "Emphasized time localization",
                         "Balanced time/frequency localization", "Emphasized frequency localization",
                         "Highest frequency localization"}));
  EXPECT_EQ(Entries(dialog->CB_DiracQuality), QStringList({"Preview quality", "Good quality", "Better quality (slow)",
                                                           "Best quality (very slow)"}));
  EXPECT_FALSE(dialog->CB_DiracLambda->isEditable());
  EXPECT_EQ(dialog->CB_DiracFormant->text(), "Formant preservation");
  EXPECT_EQ(dialog->CB_DiracFormant->layoutDirection(), Qt::RightToLeft);

  // The two labels and the check box keep their designed place and grow to their text.
  const struct {
    QWidget* control;
    QRect geometry;
    bool growsToItsText;
  } layout[] = {{dialog->L_DiracAlgorithm, {10, 11, 43, 13}, true}, {dialog->L_DiracQuality, {10, 33, 32, 13}, true},
                {dialog->CB_DiracLambda, {70, 8, 233, 21}, false},  {dialog->CB_DiracQuality, {70, 30, 233, 21}, false},
                {dialog->CB_DiracFormant, {9, 55, 131, 17}, true},  {dialog->Btn_Preview, {70, 75, 70, 25}, false},
                {dialog->Btn_Play, {156, 75, 60, 25}, false},       {dialog->Btn_Close, {232, 75, 70, 25}, false},
                {dialog->ProgressBar, {8, 106, 295, 4}, false}};
  for (const auto& item : layout) {
    SCOPED_TRACE(item.control->metaObject()->className());
    const QRect actual = item.control->geometry();
    if (!item.growsToItsText) {
      EXPECT_EQ(actual, item.geometry);
      continue;
    }
    EXPECT_EQ(actual.topLeft(), item.geometry.topLeft());
    EXPECT_EQ(actual.height(), item.geometry.height());
    EXPECT_GE(actual.width(), item.geometry.width());
  }
  EXPECT_LT(dialog->L_DiracAlgorithm->geometry().right(), dialog->CB_DiracLambda->x());
  EXPECT_EQ(dialog->Btn_Preview->text(), "Preview");
  EXPECT_EQ(dialog->Btn_Close->text(), "Close");
  EXPECT_EQ(dialog->ProgressBar->progress(), 0);
}

TEST_F(PreviewDialogTest, MainButtonRefusesWithoutSongHqEngineOrChange) {
  const QString song = ToneSong("dialog_short.wav", 30.0);

  // No song: nothing at all.
  ASSERT_FALSE(LoadSong(song + ".missing", false));
  MainForm->Btn_PreviewClick();
  EXPECT_TRUE(Messages().empty());
  EXPECT_FALSE(DiracPreviewForm->isVisible());

  // The LQ engine, even with a changed key.
  ASSERT_TRUE(LoadSong(song, false));
  TransposeTo(2);
  MainForm->Btn_PreviewClick();
  EXPECT_EQ(MessageTexts(), QStringList({"Only available when the HQ processor is enabled!"}));
  EXPECT_EQ(Messages().front().caption, ApplicationTitle);
  EXPECT_FALSE(DiracPreviewForm->isVisible());

  // The HQ engine without a change, and after a change that was undone.
  ClearMessages();
  ASSERT_TRUE(LoadSong(song, true));
  MainForm->Btn_PreviewClick();
  TransposeTo(1);
  TransposeTo(0);
  MainForm->Btn_PreviewClick();
  EXPECT_EQ(MessageTexts(),
            QStringList({"Please transpose or change tempo first!", "Please transpose or change tempo first!"}));
  EXPECT_FALSE(DiracPreviewForm->isVisible());
}

TEST_F(PreviewDialogTest, OpensPresetFromTheSettingsWithPlayDisabled) {
  ASSERT_TRUE(LoadSong(ToneSong("dialog_short.wav", 30.0), true));
  TransposeTo(1);
  // Settings as a first start leaves them, then stored choices, then damaged ones.
  const struct {
    int lambda, quality;
    QString lambdaShown, qualityShown;
  } cases[] = {{3, 1, "Balanced time/frequency localization", "Good quality"},
               {5, 3, "Highest frequency localization", "Best quality (very slow)"},
               {0, 0, "Auto (Preview)", "Preview quality"},
               {9, -1, "Balanced time/frequency localization", "Good quality"}};
  for (const auto& c : cases) {
    MainForm->FDiracLambda = c.lambda;
    MainForm->FDiracQuality = c.quality;
    TDiracPreviewForm* dialog = OpenDialog();
    ASSERT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->CB_DiracLambda->currentText(), c.lambdaShown);
    EXPECT_EQ(dialog->CB_DiracQuality->currentText(), c.qualityShown);
    EXPECT_TRUE(dialog->Btn_Preview->isEnabled());
    EXPECT_FALSE(dialog->Btn_Play->isEnabled());
    dialog->Btn_CloseClick();
  }
  EXPECT_TRUE(Messages().empty());
}

TEST_F(PreviewDialogTest, CloseStoresTheThreeChoicesAndHides) {
  ASSERT_TRUE(LoadSong(ToneSong("dialog_short.wav", 30.0), true));
  TransposeTo(-3);
  TDiracPreviewForm* dialog = OpenDialog();
  dialog->CB_DiracLambda->setCurrentIndex(4);
  dialog->CB_DiracQuality->setCurrentIndex(2);
  dialog->CB_DiracFormant->setChecked(true);
  QTest::mouseClick(dialog->Btn_Close, Qt::LeftButton);
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(MainForm->FDiracLambda, 4);
  EXPECT_EQ(MainForm->FDiracQuality, 2);
  EXPECT_TRUE(MainForm->FDiracFormant);

  // The check box keeps its state to the next showing; the lists come from the settings.
  dialog = OpenDialog();
  EXPECT_TRUE(dialog->CB_DiracFormant->isChecked());
  EXPECT_EQ(dialog->CB_DiracLambda->currentIndex(), 4);
  dialog->CB_DiracFormant->setChecked(false);
  dialog->Btn_CloseClick();
  EXPECT_FALSE(MainForm->FDiracFormant);
}

TEST_F(PreviewDialogTest, PreviewButtonRefusesNeutralFactorsAndTheLqEngine) {
  const QString song = ToneSong("dialog_short.wav", 30.0);
  ASSERT_TRUE(LoadSong(song, true));
  TransposeTo(2);
  TDiracPreviewForm* dialog = OpenDialog();

  // Key set back while the dialog stays open: the engine's factors are neutral again.
  TransposeTo(0);
  QTest::mouseClick(dialog->Btn_Preview, Qt::LeftButton);
  EXPECT_EQ(MessageTexts(), QStringList({"First change the tempo or transpose"}));
  EXPECT_EQ(Messages().front().caption, ApplicationTitle);

  // A song loaded on the LQ engine while the dialog stays open is not rendered with the
  // factors left from the HQ song.
  ClearMessages();
  TransposeTo(2);
  ASSERT_TRUE(LoadSong(song, false));
  TransposeTo(2);
  QTest::mouseClick(dialog->Btn_Preview, Qt::LeftButton);
  EXPECT_EQ(MessageTexts(), QStringList({"Only available when the HQ processor is enabled!"}));
  EXPECT_EQ(dialog->FPreviewStream, 0u);
  EXPECT_TRUE(dialog->Btn_Preview->isEnabled());
  EXPECT_EQ(dialog->Btn_Close->text(), "Close");
}
