// A key for every action of the main window, so that a musician with an instrument in
// hand (or a foot pedal that sends key presses) never needs the mouse.
#pragma once

#include <QKeySequence>
#include <QString>
#include <functional>
#include <vector>

class TMainForm;

namespace tonalift::ui {

struct KeyboardShortcut {
  std::vector<QKeySequence> keys;
  QString action;  // what it does, as the manual lists it
  std::function<void(TMainForm&)> run;
};

// Every shortcut, in the order the manual lists them.
const std::vector<KeyboardShortcut>& keyboardShortcuts();

// Makes the shortcuts work while the main window is the active window.
void installKeyboardShortcuts(TMainForm& form);

}  // namespace tonalift::ui
