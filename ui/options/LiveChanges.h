// The Options box "Change key and tempo without a pause": with it, the HQ engine
// changes key and tempo while the song plays on instead of pausing around each change.
#pragma once

class QCheckBox;
class QDialog;
class TMainForm;

// Adds the box on a row of its own under everything the dialog holds.
QCheckBox* AddLiveChangesBox(QDialog* dialog);
// Opening: the box shows the setting.
void ShowLiveChanges(QCheckBox* box, const TMainForm& form);
// Ok: a changed box is stored and in force from the next change, on the loaded song too.
void ApplyLiveChanges(const QCheckBox* box, TMainForm& form);
