/*
 * Keeps one table that ties keys to a description and a function on the main window, and makes a
 * QShortcut for each key in it. The table is built on first use, and installKeyboardShortcuts
 * walks it, so a new row is enough to add a working key. A key sequence may stand in one row only:
 * Qt reports a sequence shared by two enabled shortcuts as ambiguous and does not emit
 * `activated`, so neither action would run.
 */
#include "ui/main/KeyboardShortcuts.h"

#include <QShortcut>

#include "app/TL_Main.h"
#include "ui/main/PlayerActions.h"
#include "ui/practice/SpeedTrainerDialog.h"
#include "ui/practice/PracticeActions.h"
#include "ui/practice/StripFolding.h"

namespace tonalift::ui {
namespace {

// Both steps are positive, and the backward rows negate them. The descriptions spell out "5
// seconds" and "1 second", so they must change along with these values.
constexpr std::int64_t kLongSeekMs = 5000;
constexpr std::int64_t kShortSeekMs = 1000;

std::vector<KeyboardShortcut> makeShortcuts() {
  // Names a key of the numeric keypad apart from the same key in the main block; plus, minus,
  // asterisk and slash are listed in both forms.
  const auto keypad = [](Qt::Key key) { return QKeySequence(Qt::KeypadModifier | key); };
  // The order of the rows is the order callers see. "Faster" also lists the equals key because on
  // many layouts plus is Shift and equals, so the step works without Shift.
  return {
      {{Qt::Key_Space}, "Play or pause", playPause},
      {{Qt::Key_S}, "Stop (pause, then back to the start)", [](TMainForm& f) { f.Btn_StopClick(); }},
      {{Qt::Key_Home}, "Back to the start", [](TMainForm& f) { seekTo(f, 0); }},
      {{Qt::Key_Left}, "Back 5 seconds", [](TMainForm& f) { seekBy(f, -kLongSeekMs); }},
      {{Qt::Key_Right}, "Forward 5 seconds", [](TMainForm& f) { seekBy(f, kLongSeekMs); }},
      {{Qt::SHIFT | Qt::Key_Left}, "Back 1 second", [](TMainForm& f) { seekBy(f, -kShortSeekMs); }},
      {{Qt::SHIFT | Qt::Key_Right}, "Forward 1 second", [](TMainForm& f) { seekBy(f, kShortSeekMs); }},
      {{Qt::Key_Up}, "Transpose up a semitone", [](TMainForm& f) { f.Btn_TransposeUpClick(); }},
      {{Qt::Key_Down}, "Transpose down a semitone", [](TMainForm& f) { f.Btn_TransposeDownClick(); }},
      {{Qt::SHIFT | Qt::Key_Up}, "Tune up a cent", [](TMainForm& f) { f.TransposeCents(1); }},
      {{Qt::SHIFT | Qt::Key_Down}, "Tune down a cent", [](TMainForm& f) { f.TransposeCents(-1); }},
      {{Qt::Key_T}, "Play at A = 440 Hz in the key shown", [](TMainForm& f) { f.L_RecordedTuningClick(); }},
      {{Qt::Key_Plus, Qt::Key_Equal, keypad(Qt::Key_Plus), Qt::Key_PageUp},
       "Faster by one step",
       [](TMainForm& f) { f.Btn_TempoUpClick(); }},
      {{Qt::Key_Minus, keypad(Qt::Key_Minus), Qt::Key_PageDown},
       "Slower by one step",
       [](TMainForm& f) { f.Btn_TempoDownClick(); }},
      {{Qt::Key_Backspace}, "Key and tempo back to the song's own", backToSongKeyAndTempo},
      {{Qt::Key_Asterisk, keypad(Qt::Key_Asterisk)},
       "The song's tempo is twice the one detected",
       [](TMainForm& f) { f.ScaleSongTempo(2.0); }},
      {{Qt::Key_Slash, keypad(Qt::Key_Slash)},
       "The song's tempo is half the one detected",
       [](TMainForm& f) { f.ScaleSongTempo(0.5); }},
      {{Qt::Key_BracketLeft}, "Mark the loop's start (A) here", markLoopStart},
      {{Qt::Key_BracketRight}, "Mark the loop's end (B) here", markLoopEnd},
      {{Qt::Key_L}, "Loop from A to B on or off", toggleLoop},
      {{Qt::SHIFT | Qt::Key_L}, "HQ loop rendered offline on or off", toggleRenderedLoop},
      {{Qt::Key_F2}, "Practice strip open or closed", practice::toggleStrip},
      {{Qt::Key_M}, "Add a marker here (its name is asked in the strip)", practice::askMarker},
      {{Qt::Key_Period}, "On to the next marker", practice::nextMarker},
      {{Qt::Key_Comma}, "Back to the previous marker", practice::previousMarker},
      {{Qt::Key_K}, "Loop between the markers around the song's position", practice::loopBetweenMarkersHere},
      {{Qt::Key_C}, "Count-in: off, one bar, two bars", cycleCountIn},
      {{Qt::SHIFT | Qt::Key_C}, "Count-in before every pass of the loop on or off", toggleCountInEveryPass},
      {{Qt::CTRL | Qt::Key_T}, "Speed trainer", practice::showSpeedTrainer},
      {{Qt::Key_V}, "Voice taken out (what is panned to the centre in the voice's band) on or off", toggleVoiceReduction},
      {{QKeySequence::Open}, "Load a song", [](TMainForm& f) { f.PMF_LoadClick(); }},
      {{QKeySequence::Save}, "Save the song in its new key and tempo", [](TMainForm& f) { f.PMF_SaveClick(); }},
      {{Qt::CTRL | Qt::Key_Comma}, "Options", [](TMainForm& f) { f.Btn_OptionsClick(); }},
      {{Qt::Key_P}, "HQ preview", [](TMainForm& f) { f.Btn_PreviewClick(); }},
      {{Qt::Key_F1}, "Help", [](TMainForm& f) { f.Btn_HelpClick(); }},
  };
}

}  // namespace

// The returned reference stays valid until the program ends, and every caller gets the same table.
const std::vector<KeyboardShortcut>& keyboardShortcuts() {
  static const std::vector<KeyboardShortcut> shortcuts = makeShortcuts();
  return shortcuts;
}

// Call it once per form: a second call would add a twin for every key and make them all ambiguous.
void installKeyboardShortcuts(TMainForm& form) {
  for (const KeyboardShortcut& shortcut : keyboardShortcuts()) {
    for (const QKeySequence& key : shortcut.keys) {
      // The form is the parent and deletes the shortcut with itself.
      auto* item = new QShortcut(key, &form);
      item->setAutoRepeat(false);  // a held key is one step, not a burst of them
      // The function is copied into the connection, while the form is held by reference. Naming
      // the form as context ends the connection when it is destroyed, so the reference is not used
      // after that.
      QObject::connect(item, &QShortcut::activated, &form, [&form, run = shortcut.run] { run(form); });
    }
  }
}

}  // namespace tonalift::ui
