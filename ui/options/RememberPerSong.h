// The Options box "remember key and tempo per song", on a row of its own under the
// dialog's designed controls, which keep their places.
#pragma once

class QCheckBox;
class QDialog;
class TMainForm;

// Adds the box under everything the dialog holds and makes the dialog one row taller.
QCheckBox* AddRememberPerSongBox(QDialog* dialog);
// Opening: the box shows the setting.
void ShowRememberPerSong(QCheckBox* box, const TMainForm& form);
// Ok: a changed box is stored, in force from the next load.
void ApplyRememberPerSong(const QCheckBox* box, TMainForm& form);
