#include "platform/widgets/skin_style.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QLineEdit>
#include <QWidget>

#include "platform/widgets/skin_palette.h"

namespace {

QString Css(const QColor& colour) { return colour.name(QColor::HexRgb); }

// A list that opens over a window: its rows on the display glass, the selected one amber.
constexpr char kListLook[] =
    "color: @Text; background: @Glass; border: 1px solid @Shadow;"
    " selection-color: @Shadow; selection-background-color: @Amber;";

// Puts the skin's colours in place of a sheet's @names.
QString WithSkinColours(QString sheet) {
  using namespace SkinColour;
  return sheet.replace("@ListLook", kListLook)
      .replace("@FaceTop", Css(FaceTop))
      .replace("@FaceBottom", Css(FaceBottom))
      .replace("@Text", Css(DialogText))
      .replace("@Disabled", Css(DisabledText))
      .replace("@Caption", Css(Caption))
      .replace("@CapTop", Css(CapTop))
      .replace("@CapMiddle", Css(CapMiddle))
      .replace("@CapBottom", Css(CapBottom))
      .replace("@Shadow", Css(Shadow))
      .replace("@AmberDeep", Css(AmberDeep))
      .replace("@Amber", Css(Amber))
      .replace("@Glass", Css(Glass));
}

}  // namespace

QString SkinStyleSheet() {
  return SkinPopupStyleSheet() + WithSkinColours(QStringLiteral(R"(
QDialog, QMessageBox, TDiracPreviewForm {
  background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 @FaceTop, stop: 1 @FaceBottom);
  color: @Text;
}
QLabel, QCheckBox { color: @Text; }
QLabel:disabled, QCheckBox:disabled { color: @Disabled; }
QPushButton {
  color: @Caption;
  background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 @CapTop, stop: 0.5 @CapMiddle, stop: 1 @CapBottom);
  border: 1px solid @Shadow; border-radius: 4px; padding: 0 8px;
}
QPushButton:hover, QPushButton:focus, QPushButton:default { border-color: @AmberDeep; }
QPushButton:pressed { background: @CapBottom; }
QPushButton:disabled { color: @Disabled; background: @CapBottom; }
QComboBox {
  color: @Text; background: @Glass;
  border: 1px solid @Shadow; border-radius: 3px; padding: 0 6px;
}
QComboBox:hover, QComboBox:focus { border-color: @AmberDeep; }
QComboBox:disabled { color: @Disabled; }
QComboBox::drop-down { border: none; width: 16px; }
QComboBox::down-arrow { image: url(:/skin/list-arrow.png); }
QComboBox::down-arrow:disabled { image: url(:/skin/list-arrow-disabled.png); }
QCheckBox::indicator {
  width: 11px; height: 11px; border: 1px solid @Shadow; border-radius: 2px; background: @Glass;
}
QCheckBox::indicator:hover, QCheckBox:focus::indicator { border-color: @AmberDeep; }
QCheckBox::indicator:checked { background: @Amber; border-color: @AmberDeep; image: url(:/skin/check.png); }
QDialogButtonBox { dialogbuttonbox-buttons-have-icons: 0; }
QDialogButtonBox QPushButton { icon-size: 0px; }  /* those made before the sheet have icons */
QFileDialog QLineEdit, QFileDialog QAbstractItemView { @ListLook }
QFileDialog QLineEdit { border-radius: 3px; padding: 1px 4px; }
QFileDialog QLineEdit:focus { border-color: @AmberDeep; }
QFileDialog QHeaderView::section {
  color: @Text; background: @CapBottom; border: none; border-right: 1px solid @Shadow; padding: 2px 6px;
}
QFileDialog QToolButton { background: transparent; border: 1px solid transparent; border-radius: 3px; }
QFileDialog QToolButton:hover, QFileDialog QToolButton:focus { border-color: @AmberDeep; }
QFileDialog QToolButton:pressed, QFileDialog QToolButton:checked { background: @CapBottom; }
)"));
}

QString SkinPopupStyleSheet() {
  return WithSkinColours(QStringLiteral(R"(
QMenu {
  font: 12px "Arial"; color: @Text; background: @FaceBottom;
  border: 1px solid @CapTop; padding: 3px 0;
}
QMenu::item { padding: 4px 20px 4px 24px; background: transparent; }
QMenu::item:selected { color: @Shadow; background: @Amber; }
QMenu::item:disabled, QMenu::item:disabled:selected { color: @Disabled; background: transparent; }
QMenu::separator { height: 1px; background: @CapTop; margin: 3px 8px; }
QMenu::indicator {
  width: 11px; height: 11px; left: 7px; border: 1px solid @Shadow; border-radius: 2px; background: @Glass;
}
QMenu::indicator:checked { background: @Amber; border-color: @AmberDeep; image: url(:/skin/check.png); }
QToolTip { font: 12px "Arial"; color: @Text; background: @Glass; border: 1px solid @AmberDeep; padding: 1px; }
QComboBox QAbstractItemView { @ListLook }
QComboBox { combobox-popup: 0; }
QComboBox QScrollBar, QFileDialog QScrollBar { background: @Glass; }
QComboBox QScrollBar:vertical, QFileDialog QScrollBar:vertical { width: 10px; }
QComboBox QScrollBar:horizontal, QFileDialog QScrollBar:horizontal { height: 10px; }
QComboBox QScrollBar::handle, QFileDialog QScrollBar::handle {
  background: @CapTop; border-radius: 3px; margin: 2px; min-width: 20px; min-height: 20px;
}
QComboBox QScrollBar::handle:hover, QFileDialog QScrollBar::handle:hover { background: @AmberDeep; }
QComboBox QScrollBar::add-line, QComboBox QScrollBar::sub-line,
QFileDialog QScrollBar::add-line, QFileDialog QScrollBar::sub-line { width: 0; height: 0; border: none; }
QComboBox QScrollBar::add-page, QComboBox QScrollBar::sub-page,
QFileDialog QScrollBar::add-page, QFileDialog QScrollBar::sub-page { background: none; }
)"));
}

void ApplySkinStyle(QWidget* window, const QString& ownRules) {
  window->setStyleSheet(SkinStyleSheet() + ownRules);
  // A completer's list (a file dialog's, of the names that fit what is typed) opens as a
  // window of its own, outside the window's sheet.
  for (const QLineEdit* edit : window->findChildren<QLineEdit*>())
    if (QCompleter* completer = edit->completer()) completer->popup()->setStyleSheet(WithSkinColours(kListLook));
}

void ApplySkinPopupStyle(QWidget* part) { part->setStyleSheet(SkinPopupStyleSheet()); }
