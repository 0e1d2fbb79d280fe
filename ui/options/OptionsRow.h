// A check box of the Options dialog on a row of its own under everything the dialog
// holds, so that the designed controls keep their places.
#pragma once

class QCheckBox;
class QDialog;
class QString;

// Adds the box (text left of the box, the box under the HQ box) and makes the dialog
// one row taller.
QCheckBox* AddCheckBoxRow(QDialog* dialog, const QString& caption);
