#include "ui/options/RememberPerSong.h"

#include <QCheckBox>
#include <QDialog>

#include "app/SettingNames.h"
#include "app/TL_Main.h"

namespace {

constexpr int kRowHeight = 24;
constexpr int kRightEdge = 306;  // the right edge of the HQ box above it

}  // namespace

QCheckBox* AddRememberPerSongBox(QDialog* dialog) {
  auto* box = new QCheckBox("remember key and tempo per song", dialog);
  box->setLayoutDirection(Qt::RightToLeft);  // text left of the box, as the HQ box
  const int width = box->sizeHint().width();
  box->setGeometry(kRightEdge - width, dialog->height(), width, box->sizeHint().height());
  dialog->setFixedSize(dialog->width(), dialog->height() + kRowHeight);
  return box;
}

void ShowRememberPerSong(QCheckBox* box, const TMainForm& form) { box->setChecked(form.FRememberKeyAndTempo); }

void ApplyRememberPerSong(const QCheckBox* box, TMainForm& form) {
  if (box->isChecked() == form.FRememberKeyAndTempo) return;
  form.FRememberKeyAndTempo = box->isChecked();
  form.WriteSetting(setting_names::kRememberKeyAndTempo, form.FRememberKeyAndTempo);
}
