/*
 * Carries one yes/no setting from the main window's field to its check box, and on a change back
 * to the field, the stored settings and the player.
 */
#include "ui/options/LiveChanges.h"

#include <QCheckBox>

#include "app/SettingNames.h"
#include "app/TL_Main.h"
#include "app/forms.h"
#include "engine/TL_AudioPlayer.h"
#include "ui/options/OptionsRow.h"

QCheckBox* AddLiveChangesBox(QDialog* dialog) { return AddCheckBoxRow(dialog, "Change key and tempo without a pause"); }

void ShowLiveChanges(QCheckBox* box, const TMainForm& form) { box->setChecked(form.FDiracLiveChanges); }

void ApplyLiveChanges(const QCheckBox* box, TMainForm& form) {
  if (box->isChecked() == form.FDiracLiveChanges) return;
  form.FDiracLiveChanges = box->isChecked();
  form.WriteSetting(setting_names::kDiracLiveChanges, form.FDiracLiveChanges);
  // ChangeKeyOrTempo tests the player's flag, not the form's, so the player must be told too.
  AudioPlayer->SetDiracLiveChanges(form.FDiracLiveChanges);
}
