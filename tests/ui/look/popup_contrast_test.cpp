// The popups' texts stand out at least 4.5 : 1 from what they are drawn on, measured
// on the popups as rendered: the window's menus and a line edit's, the lists the
// dialogs' drop-down lists open and tooltips; enabled, highlighted and disabled items
// alike.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <functional>

#include "app/TL_Main.h"
#include "app/forms.h"
#include "contrast.h"
#include "engine/TL_AudioPlayer.h"
#include "platform/widgets/skin_widgets.h"
#include "ui/options/TL_Options.h"
#include "ui/practice/PracticeStrip.h"
#include "ui/practice/StripFolding.h"
#include "ui/preview/TL_DiracPreview.h"
#include "ui/window_test_support.h"

namespace {

using namespace window_test;

constexpr double kLeastInPopups = 4.5;

// The items of the menu that `open` opens (by a blocking exec or not), below the least.
QString BelowInOpenedMenu(const std::function<void()>& open) {
  QString below = "no menu opened";
  bool measured = false;
  QTimer::singleShot(50, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu) below = contrast::BelowInMenu(menu, kLeastInPopups);
    if (menu) menu->close();
    measured = true;
  });
  open();
  return QTest::qWaitFor([&] { return measured; }, 2000) ? below : QStringLiteral("the menu stayed open");
}

// The rows of `list`'s drop-down list, below the least.
QString BelowInDropDown(QComboBox* list) {
  list->showPopup();
  const QString below = contrast::BelowInList(list->view(), kLeastInPopups);
  list->hidePopup();
  return below;
}

// The text of the tooltip `widget` shows, below the least.
QString BelowInTooltip(QWidget* widget) {
  QToolTip::showText(widget->mapToGlobal(QPoint(2, 2)), widget->toolTip(), widget);
  QString below = "no tooltip shown";
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (!window->inherits("QTipLabel") || !window->isVisible()) continue;
    const contrast::TextRegion text{"tooltip \"" + widget->toolTip() + "\"", window->contentsRect()};
    below = contrast::Below(window->grab().toImage().convertToFormat(QImage::Format_RGB32), {text}, kLeastInPopups);
  }
  QToolTip::hideText();
  return below;
}

class PopupContrast : public WindowTest {};

TEST_F(PopupContrast, MenusOfTheWindow) {
  // LOAD's recent songs: one to open again, and one that is gone, greyed.
  MainForm->FRecentSongs.Add(TestFolder("gone") + "/gone.wav");
  MainForm->FRecentSongs.Add(SineSong("recent-contrast.wav", 1, [](double) { return 440.0; }));
  EXPECT_EQ(BelowInOpenedMenu([] { emit MainForm->Btn_File->customContextMenuRequested(QPoint(2, 2)); }).toStdString(),
            "");

  // The tempo label's menu, disabled without a song and enabled with a detected tempo.
  const auto openTempoMenu = [] { emit MainForm->L_Tempo->customContextMenuRequested(QPoint(2, 2)); };
  MainForm->UnloadSong();
  EXPECT_EQ(BelowInOpenedMenu(openTempoMenu).toStdString(), "") << "without a song";
  ASSERT_TRUE(LoadSong(ClickSong("clicks120-contrast.wav", 15.0, 120.0), false));
  EXPECT_EQ(BelowInOpenedMenu(openTempoMenu).toStdString(), "") << "with a detected tempo";

  // The menu of the line edit a marker is named in (some of its items disabled).
  tonalift::practice::setStripUnfolded(*MainForm, true);
  QLineEdit* name = MainForm->Strip->E_MarkerName;
  name->show();
  name->setText("Chorus");
  name->selectAll();
  EXPECT_EQ(BelowInOpenedMenu([name] {
              QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5), name->mapToGlobal(QPoint(5, 5)));
              QCoreApplication::sendEvent(name, &click);
            }).toStdString(),
            "");
  name->hide();
  tonalift::practice::setStripUnfolded(*MainForm, false);
}

TEST_F(PopupContrast, DropDownListsAndTooltips) {
  MainForm->Btn_OptionsClick();
  EXPECT_EQ(BelowInDropDown(OptionsForm->CB_AudioPort).toStdString(), "");
  EXPECT_EQ(BelowInTooltip(OptionsForm->Btn_Close).toStdString(), "");
  OptionsForm->hide();

  DiracPreviewForm->show();
  EXPECT_EQ(BelowInDropDown(DiracPreviewForm->CB_DiracLambda).toStdString(), "");
  EXPECT_EQ(BelowInDropDown(DiracPreviewForm->CB_DiracQuality).toStdString(), "");
  DiracPreviewForm->hide();

  EXPECT_EQ(BelowInTooltip(MainForm->Btn_Play).toStdString(), "");
  EXPECT_EQ(BelowInTooltip(MainForm->Btn_File).toStdString(), "");
}

TEST_F(PopupContrast, LoadDialogAndItsLists) {
  const QString folder = TestFolder("load-contrast");
  SineSong("load-contrast/Night Train.wav", 1, [](double) { return 440.0; });
  MainForm->FSourcePath = folder;
  QString below = "no dialog shown";
  QTimer::singleShot(100, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    below = contrast::Below(dialog->grab().toImage().convertToFormat(QImage::Format_RGB32), contrast::TextsOf(dialog),
                            kLeastInPopups);
    for (QComboBox* list : dialog->findChildren<QComboBox*>()) below += BelowInDropDown(list);
    // The list of the names that fit what is typed.
    QCompleter* names = dialog->findChild<QLineEdit*>("fileNameEdit")->completer();
    names->setCompletionPrefix(folder + "/N");
    names->complete();
    if (QTest::qWaitFor([names] { return names->popup()->isVisible() && names->completionCount() > 0; }, 3000))
      below += contrast::BelowInList(names->popup(), kLeastInPopups);
    else
      below += "no names offered";
    dialog->reject();
  });
  MainForm->PMF_LoadClick();
  EXPECT_EQ(below.toStdString(), "");
}

}  // namespace
