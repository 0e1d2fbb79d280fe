// Every action of the main window from the keyboard (a foot pedal sends the same
// presses): a table of key presses and what each must change, on a loaded song.
#include <QFileDialog>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include "app/TL_Main.h"
#include "app/forms.h"
#include "engine/TL_AudioPlayer.h"
#include "platform/widgets/skin_widgets.h"
#include "ui/main/KeyboardShortcuts.h"
#include "ui/main/PlayerActions.h"
#include "ui/options/TL_Options.h"
#include "ui/practice/PracticeStrip.h"
#include "ui/window_test_support.h"

namespace window_test {
namespace {

using tonalift::ui::positionMs;

// The 20-second tone that each table case loads. The static makes the file once per test process,
// on the first call. The length leaves room for the table's seeks and marks: Right from 6000 ms
// lands at 11000, and the latest position set is 9000.
QString TwentySeconds() {
  static const QString path = SineSong("keys20s.wav", 20.0, [](double) { return 440.0; });
  return path;
}

// Sends one key press to the window as a user would and lets its effects arrive. It returns void
// because ASSERT_TRUE needs that; if the window does not become active, the test fails and no key
// is sent.
void Press(const QKeySequence& key) {
  MainForm->activateWindow();
  // Qt matches a window's shortcuts only while that window is active, and activation is
  // asynchronous, so the key has to wait for it.
  ASSERT_TRUE(QTest::qWaitForWindowActive(MainForm));
  // A QKeySequence can hold up to four combinations; only the first is sent, so a case must use a
  // single combination.
  const QKeyCombination combination = key[0];
  QTest::keyClick(MainForm, combination.key(), combination.keyboardModifiers());
  // Work that the key leaves in the event queue runs here, before the caller checks the result.
  RunEvents(50);
}

// One row of the table. The two functions run inside the test body, after the song is loaded, so
// they may use MainForm and AudioPlayer, which the static table itself must not touch while it is
// being built.
struct KeyCase {
  const char* name;
  QKeySequence key;
  std::function<void()> before;  // sets the state the key acts on
  std::function<void()> check;   // what the key must have changed
};

// GoogleTest finds this by its name and prints the row's name where it would otherwise dump the
// bytes of the struct.
void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

// Pausing comes first so that playback cannot move the position after the seek. That is why the
// checks can compare exact milliseconds.
void PausedAt(int ms) {
  tonalift::ui::pause(*MainForm);
  tonalift::ui::seekTo(*MainForm, ms);
}

// Rows with an empty `before` count on the freshly loaded song standing at transposition 0 and
// tempo step 0, so one press gives exactly 1 or -1. Space has two rows because its effect depends
// on whether the song plays. Left from 3000 ms would reach -2000 and must stop at 0.
const KeyCase kCases[] = {
    {"Space plays", Qt::Key_Space, [] { PausedAt(0); }, [] { EXPECT_TRUE(AudioPlayer->FPlaying); }},
    {"Space pauses", Qt::Key_Space, [] { tonalift::ui::play(*MainForm); },
     [] { EXPECT_FALSE(AudioPlayer->FPlaying); }},
    {"S rewinds a paused song", Qt::Key_S, [] { PausedAt(6000); }, [] { EXPECT_EQ(positionMs(*MainForm), 0); }},
    {"Home", Qt::Key_Home, [] { PausedAt(6000); }, [] { EXPECT_EQ(positionMs(*MainForm), 0); }},
    {"Right", Qt::Key_Right, [] { PausedAt(6000); }, [] { EXPECT_EQ(positionMs(*MainForm), 11000); }},
    {"Left", Qt::Key_Left, [] { PausedAt(6000); }, [] { EXPECT_EQ(positionMs(*MainForm), 1000); }},
    {"Left stops at the start", Qt::Key_Left, [] { PausedAt(3000); }, [] { EXPECT_EQ(positionMs(*MainForm), 0); }},
    {"Shift+Right", Qt::SHIFT | Qt::Key_Right, [] { PausedAt(6000); },
     [] { EXPECT_EQ(positionMs(*MainForm), 7000); }},
    {"Shift+Left", Qt::SHIFT | Qt::Key_Left, [] { PausedAt(6000); },
     [] { EXPECT_EQ(positionMs(*MainForm), 5000); }},
    {"Up", Qt::Key_Up, [] {}, [] { EXPECT_EQ(MainForm->FTranspose, 1); }},
    {"Down", Qt::Key_Down, [] {}, [] { EXPECT_EQ(MainForm->FTranspose, -1); }},
    {"Plus", Qt::Key_Plus, [] {}, [] { EXPECT_EQ(MainForm->FTempoStep, 1); }},
    {"Equal (plus unshifted)", Qt::Key_Equal, [] {}, [] { EXPECT_EQ(MainForm->FTempoStep, 1); }},
    {"Keypad plus", Qt::KeypadModifier | Qt::Key_Plus, [] {}, [] { EXPECT_EQ(MainForm->FTempoStep, 1); }},
    {"Page Up", Qt::Key_PageUp, [] {}, [] { EXPECT_EQ(MainForm->FTempoStep, 1); }},
    {"Minus", Qt::Key_Minus, [] {}, [] { EXPECT_EQ(MainForm->FTempoStep, -1); }},
    {"Page Down", Qt::Key_PageDown, [] {}, [] { EXPECT_EQ(MainForm->FTempoStep, -1); }},
    {"Backspace", Qt::Key_Backspace,
     [] {
       // Both settings are moved off zero first, to +1 and -1; otherwise the zeros checked below
       // would prove nothing.
       MainForm->Btn_TransposeUpClick();
       MainForm->Btn_TempoDownClick();
     },
     [] {
       EXPECT_EQ(MainForm->FTranspose, 0);
       EXPECT_EQ(MainForm->FTempoStep, 0);
       EXPECT_EQ(MainForm->L_Transpose->text(), "0");
     }},
    {"Slash halves a detected tempo", Qt::Key_Slash,
     [] { ASSERT_TRUE(LoadSong(ClickSong("keys-halved.wav", 19.0, 120.0), /*hq=*/false)); },
     [] { EXPECT_EQ(MainForm->L_Tempo->text(), "60"); }},
    {"Asterisk doubles a detected tempo", Qt::Key_Asterisk,
     [] { ASSERT_TRUE(LoadSong(ClickSong("keys-doubled.wav", 21.0, 120.0), /*hq=*/false)); },
     [] { EXPECT_EQ(MainForm->L_Tempo->text(), "240"); }},
    {"[ marks A", Qt::Key_BracketLeft, [] { PausedAt(2000); }, [] { EXPECT_EQ(AudioPlayer->LoopStartMs(), 2000); }},
    {"] marks B", Qt::Key_BracketRight, [] { PausedAt(4000); }, [] { EXPECT_EQ(AudioPlayer->LoopEndMs(), 4000); }},
    {"L loops from A, L again stops looping", Qt::Key_L,
     [] {
       // A is set at 2000 and B at 4000, then the position is parked at 9000, outside the loop.
       // Only a jump back to A can then give the 2000 expected after L.
       PausedAt(2000);
       tonalift::ui::markLoopStart(*MainForm);
       PausedAt(4000);
       tonalift::ui::markLoopEnd(*MainForm);
       PausedAt(9000);
     },
     [] {
       EXPECT_TRUE(AudioPlayer->LoopOn());
       EXPECT_EQ(positionMs(*MainForm), 2000);
       // The second press belongs to the check because it needs the state the first one left: the
       // same key must now switch the loop off.
       Press(Qt::Key_L);
       EXPECT_FALSE(AudioPlayer->LoopOn());
     }},
    {"Shift+L renders the HQ loop, Shift+L again plays it in real time", Qt::SHIFT | Qt::Key_L, [] {},
     [] {
       EXPECT_TRUE(AudioPlayer->LoopRenderedOn());
       Press(Qt::SHIFT | Qt::Key_L);
       EXPECT_FALSE(AudioPlayer->LoopRenderedOn());
     }},
    {"F2 unfolds the practice strip, F2 again folds it", Qt::Key_F2, [] {},
     [] {
       // 150 is the folded height, and the open strip adds its own. The second press must bring
       // back the exact folded size, width included.
       EXPECT_EQ(MainForm->height(), 150 + tonalift::practice::PracticeStrip::kHeight);
       Press(Qt::Key_F2);
       EXPECT_EQ(MainForm->size(), QSize(518, 150));
     }},
    {"C counts in one bar, then two, then none", Qt::Key_C, [] {},
     [] {
       // The count starts at 0, so three presses walk the whole cycle: 1, 2 and back to 0.
       EXPECT_EQ(AudioPlayer->CountInBars(), 1);
       Press(Qt::Key_C);
       EXPECT_EQ(AudioPlayer->CountInBars(), 2);
       Press(Qt::Key_C);
       EXPECT_EQ(AudioPlayer->CountInBars(), 0);
     }},
    {"Shift+C counts in before every pass", Qt::SHIFT | Qt::Key_C, [] {},
     [] { EXPECT_TRUE(AudioPlayer->CountInEveryPass()); }},
    {"V takes the voice out, V again puts it back", Qt::Key_V, [] { ASSERT_TRUE(LoadSong(VoiceSongFile(), false)); },
     [] {
       EXPECT_TRUE(AudioPlayer->VoiceReductionOn());
       Press(Qt::Key_V);
       EXPECT_FALSE(AudioPlayer->VoiceReductionOn());
     }},
    {"P on the LQ engine", Qt::Key_P, [] { MainForm->Btn_TransposeUpClick(); },
     [] { EXPECT_EQ(MessageTexts(), QStringList({"Only available when the HQ processor is enabled!"})); }},
    {"Ctrl+Comma", Qt::CTRL | Qt::Key_Comma, [] {},
     [] {
       EXPECT_TRUE(OptionsForm->isVisible());
       // Hidden again so that the form does not stay open after this case.
       OptionsForm->hide();
     }},
};

class Keyboard : public WindowTest, public ::testing::WithParamInterface<KeyCase> {};

// Runs one row: load, pause, prepare, press, check. The song is loaded anew for each row, so a row
// does not depend on the settings of the one before it.
TEST_P(Keyboard, KeyDoesItsAction) {
  const KeyCase& c = GetParam();
  // The LQ engine is needed by the row for P, which expects the message that HQ is required.
  ASSERT_TRUE(LoadSong(TwentySeconds(), /*hq=*/false));
  tonalift::ui::pause(*MainForm);
  c.before();
  // Drops messages raised by the load or by `before`, so that the row for P can compare the whole
  // list with the one text its key causes.
  ClearMessages();
  Press(c.key);
  c.check();
  // Some rows leave the song playing, such as the first one for Space.
  tonalift::ui::pause(*MainForm);
}

INSTANTIATE_TEST_SUITE_P(Table, Keyboard, ::testing::ValuesIn(kCases));

TEST_F(WindowTest, CtrlOOpensTheLoadDialog) {
  bool opened = false;
  // The timer is set before the key is pressed because a modal dialog may hold Press in its own
  // event loop until it closes. The timer still fires inside that loop and rejects the dialog.
  QTimer::singleShot(300, [&] {
    // The cast gives null when there is no modal widget or it is of another class, and `opened`
    // then stays false.
    if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
      opened = true;
      dialog->reject();
    }
  });
  Press(QKeySequence::Open);
  // If no dialog came up, Press returns early. Waiting 400 ms outlasts the 300 ms timer, whose
  // function refers to the local `opened` and must run before the test ends.
  RunEvents(400);
  EXPECT_TRUE(opened);
}

// Collects the keys of all shortcuts in one list, so a key repeated within one shortcut fails as
// well as one shared by two. Modifiers count: L and Shift+L are different sequences.
TEST_F(WindowTest, NoShortcutKeyIsBoundTwice) {
  QList<QKeySequence> seen;
  for (const auto& shortcut : tonalift::ui::keyboardShortcuts())
    for (const QKeySequence& key : shortcut.keys) {
      EXPECT_FALSE(seen.contains(key)) << key.toString().toStdString();
      seen << key;
    }
}

}  // namespace
}  // namespace window_test
