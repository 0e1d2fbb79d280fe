// The dialogs' and message boxes' look, made from the skin's colours: a graphite face
// with light text, push buttons as the main window's key caps (an amber rim under the
// mouse, with the focus and on the default button), and drop-down lists and check
// boxes on the display frames' dark glass, and the popups' look below. Fonts stay each
// dialog's own.
#pragma once

#include <QString>

class QWidget;

QString SkinStyleSheet();

// Gives `window` (a dialog or a message box) and its controls the skin's look, with
// the window's own rules after the skin's. Call it once the controls exist: a control
// polished under a style sheet before its parents are loses the font it inherits.
// The lists of names its line edits' completers offer get the skin's look too.
void ApplySkinStyle(QWidget* window, const QString& ownRules = QString());

// The popups' look, made from the same colours: menus (the program's own and those
// Qt's controls open, such as a line edit's or a scroll bar's), tooltips and the
// lists that drop-down lists open, in the main window's face and font. Highlighted
// items are amber; disabled ones keep the dialogs' disabled grey. SkinStyleSheet
// holds it too, so a dialog's popups wear it.
QString SkinPopupStyleSheet();

// Gives the popups opened from `part` and its controls the skin's look, and leaves
// the controls' own look as it is.
void ApplySkinPopupStyle(QWidget* part);
