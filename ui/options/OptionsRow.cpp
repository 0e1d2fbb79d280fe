#include "ui/options/OptionsRow.h"

#include <QCheckBox>
#include <QDialog>
#include <QString>

namespace {

constexpr int kRowHeight = 24;
constexpr int kRightEdge = 306;  // the right edge of the HQ box

}  // namespace

QCheckBox* AddCheckBoxRow(QDialog* dialog, const QString& caption) {
  auto* box = new QCheckBox(caption, dialog);
  box->setLayoutDirection(Qt::RightToLeft);  // text left of the box, as the HQ box
  const int width = box->sizeHint().width();
  box->setGeometry(kRightEdge - width, dialog->height(), width, box->sizeHint().height());
  dialog->setFixedSize(dialog->width(), dialog->height() + kRowHeight);
  return box;
}
