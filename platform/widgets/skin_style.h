// The dialogs' and message boxes' look, made from the skin's colours: a graphite face
// with light text, push buttons as the main window's key caps (an amber rim under the
// mouse, with the focus and on the default button), and drop-down lists and check
// boxes on the display frames' dark glass. Fonts stay each dialog's own.
#pragma once

#include <QString>

class QWidget;

QString SkinStyleSheet();

// Gives `window` (a dialog or a message box) and its controls the skin's look, with
// the window's own rules after the skin's. Call it once the controls exist: a control
// polished under a style sheet before its parents are loses the font it inherits.
void ApplySkinStyle(QWidget* window, const QString& ownRules = QString());
