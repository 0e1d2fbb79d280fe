// Every text and state of every window stands out at least 4.5 : 1 from what it is
// drawn on (WCAG 2 AA), measured on the windows as rendered. With
// TONALIFT_CONTRAST_TABLE=1 every text's ratio is printed.
#include <QApplication>
#include <QEnterEvent>
#include <QTimer>
#include <memory>

#include "app/TL_About.h"
#include "app/TL_Main.h"
#include "app/forms.h"
#include "contrast.h"
#include "engine/TL_AudioPlayer.h"
#include "platform/widgets/skin_widgets.h"
#include "ui/options/TL_Options.h"
#include "ui/practice/PracticeActions.h"
#include "ui/practice/PracticeStrip.h"
#include "ui/practice/StripFolding.h"
#include "ui/preview/TL_DiracPreview.h"
#include "ui/window_test_support.h"

namespace {

using namespace window_test;
using contrast::TextRegion;

constexpr double kLeast = 4.5;

// The legends printed on the skin's panels, in the main window's coordinates.
const std::vector<TextRegion> kSkinLegends = {
    {"legend \"KEY \u00b7 TEMPO\"", QRect(70, 11, 140, 14)},
    {"legend \"POSITION\"", QRect(330, 55, 80, 10)},
    {"legend \"KEY\"", QRect(330, 93, 30, 10)},
    {"legend \"TEMPO\"", QRect(361, 93, 40, 10)},
};

QImage Shot(QWidget* window) { return window->grab().toImage().convertToFormat(QImage::Format_RGB32); }

// The legends printed on the practice strip's plate, in the strip's coordinates.
const std::vector<TextRegion> kStripLegends = {
    {"legend \"LENGTH\"", QRect(346, 3, 80, 10)},
    {"legend \"LEFT\"", QRect(430, 3, 80, 10)},
};

QString BelowInMainWindow() {
  std::vector<TextRegion> regions = contrast::TextsOf(MainForm);
  regions.insert(regions.end(), kSkinLegends.begin(), kSkinLegends.end());
  if (MainForm->Strip->isVisible())
    for (const TextRegion& legend : kStripLegends)
      regions.push_back({legend.name, legend.rect.translated(MainForm->Strip->mapTo(MainForm, QPoint()))});
  return contrast::Below(Shot(MainForm), regions, kLeast);
}

QString BelowIn(QWidget* window) { return contrast::Below(Shot(window), contrast::TextsOf(window), kLeast); }

void SetHover(QWidget* widget, bool inside) {
  if (inside) {
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QCoreApplication::sendEvent(widget, &enter);
  } else {
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(widget, &leave);
  }
}

class Contrast : public WindowTest {};

TEST_F(Contrast, MainWindowWithoutASong) {
  MainForm->UnloadSong();
  EXPECT_EQ(BelowInMainWindow().toStdString(), "");
}

TEST_F(Contrast, MainWindowPlayingAndUnderTheMouse) {
  ASSERT_TRUE(LoadSong(SineSong("contrast.wav", 3, [](double) { return 440.0; }), false));
  MainForm->Btn_PlayClick();
  EXPECT_EQ(BelowInMainWindow().toStdString(), "");
  for (SkinButton* button : {MainForm->Btn_Play, MainForm->Btn_HQPreview}) {
    SetHover(button, true);
    EXPECT_EQ(BelowInMainWindow().toStdString(), "") << button->caption().toStdString();
    SetHover(button, false);
  }
  // The practice strip, looping (its LOOP caption lit).
  tonalift::practice::setStripUnfolded(*MainForm, true);
  tonalift::practice::markLoop(*MainForm, 500, 2500);
  ASSERT_TRUE(AudioPlayer->SetLoopOn(true));
  MainForm->Strip->refresh();
  EXPECT_EQ(BelowInMainWindow().toStdString(), "") << "practice strip";
  AudioPlayer->SetLoopOn(false);
  tonalift::practice::setStripUnfolded(*MainForm, false);
  MainForm->Btn_StopClick();
}

TEST_F(Contrast, Dialogs) {
  MainForm->Btn_OptionsClick();
  EXPECT_EQ(BelowIn(OptionsForm).toStdString(), "");
  OptionsForm->hide();

  DiracPreviewForm->show();
  EXPECT_EQ(BelowIn(DiracPreviewForm).toStdString(), "");
  DiracPreviewForm->hide();

  auto about = std::make_unique<TAboutForm>(MainForm);
  about->show();
  EXPECT_EQ(BelowIn(about.get()).toStdString(), "");
}

TEST_F(Contrast, MessageBox) {
  QString below = "no box shown";
  QTimer::singleShot(0, [&] {
    QWidget* box = QApplication::activeModalWidget();
    if (!box) return;
    below = BelowIn(box);
    box->close();
  });
  SetMessageBoxHandler(nullptr);
  ShowMessageBox(MainForm, "Error setting position: the song could not be read to its end.", ApplicationTitle,
                 MessageIcon::Warning);
  RecordMessageBoxes();
  EXPECT_EQ(below.toStdString(), "");
}

}  // namespace
