#include "platform/widgets/skin_style.h"

#include <QWidget>

#include "platform/widgets/skin_palette.h"

namespace {

QString Css(const QColor& colour) { return colour.name(QColor::HexRgb); }

}  // namespace

QString SkinStyleSheet() {
  using namespace SkinColour;
  const QString sheet = QStringLiteral(R"(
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
QComboBox QAbstractItemView {
  color: @Text; background: @Glass; border: 1px solid @Shadow;
  selection-color: @Shadow; selection-background-color: @Amber;
}
QCheckBox::indicator {
  width: 11px; height: 11px; border: 1px solid @Shadow; border-radius: 2px; background: @Glass;
}
QCheckBox::indicator:hover, QCheckBox:focus::indicator { border-color: @AmberDeep; }
QCheckBox::indicator:checked { background: @Amber; border-color: @AmberDeep; image: url(:/skin/check.png); }
QDialogButtonBox { dialogbuttonbox-buttons-have-icons: 0; }
QToolTip { color: @Text; background: @Glass; border: 1px solid @AmberDeep; }
)");
  return QString(sheet)
      .replace("@FaceTop", Css(FaceTop))
      .replace("@FaceBottom", Css(FaceBottom))
      .replace("@Text", Css(DialogText))
      .replace("@Engraving", Css(Engraving))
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

void ApplySkinStyle(QWidget* window, const QString& ownRules) { window->setStyleSheet(SkinStyleSheet() + ownRules); }
