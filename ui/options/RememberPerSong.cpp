/*
 * Shows the main window's field in a check box and writes it back, to the field and the stored
 * settings, when the two differ.
 */
#include "ui/options/RememberPerSong.h"

#include <QCheckBox>
#include <QDialog>

#include "app/SettingNames.h"
#include "app/TL_Main.h"
#include "ui/options/OptionsRow.h"

QCheckBox* AddRememberPerSongBox(QDialog* dialog) {
  return AddCheckBoxRow(dialog, "remember key and tempo per song");
}

void ShowRememberPerSong(QCheckBox* box, const TMainForm& form) { box->setChecked(form.FRememberKeyAndTempo); }

void ApplyRememberPerSong(const QCheckBox* box, TMainForm& form) {
  if (box->isChecked() == form.FRememberKeyAndTempo) return;
  // The player needs no call: RecallSong and RestoreSong read this field while a song is opened.
  form.FRememberKeyAndTempo = box->isChecked();
  form.WriteSetting(setting_names::kRememberKeyAndTempo, form.FRememberKeyAndTempo);
}
