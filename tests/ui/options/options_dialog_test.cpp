// The Options dialog on lists of test output devices: how it opens, what Ok stores
// and reopens, the three messages, and Cancel.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QApplication>

#include "app/MyRegistry.h"
#include "app/TL_Main.h"
#include "app/forms.h"
#include "engine/TL_AudioPlayer.h"
#include "platform/audio/output_backend.h"
#include "platform/widgets/skin_widgets.h"
#include "ui/options/TL_Options.h"
#include "ui/window_test_support.h"

namespace window_test {
namespace {

using tonalift::audio::TestOutputDevice;

// Runs the Options dialog on made-up lists of output devices and checks what Ok and Cancel leave
// behind in the main window, the player, the stored settings and the messages. Each test first
// restarts the engine with its own devices and remembered device name, loads a tone if it needs a
// song, and then works the dialog through the fixture's helpers. The settings store lies outside
// the dialog, so tests that expect nothing to be written plant a known value first and look for it
// afterwards. Device numbers in the player are one above the index in the dialog's list.
const QString kDriverMessage = "The driver of your auadio card is not suitable for the HQ processor to be enabled!";
// The two reload texts are compared character for character, and the new state of the HQ box
// decides which one is expected.
const QString kReloadOn = "You need to reload the audio file in order for the HQ processor to be enabled!";
const QString kReloadOff = "You need to reload the audio file in order for the HQ processor to be disabled!";

// One registry object serves all the helpers. Its root, path and create flag are set again on each
// call, so no earlier use can leave it pointing elsewhere. Callers open and close it around their
// access.
TMyRegistry& Store() {
  static TMyRegistry registry;
  registry.RootKey = HKeys::kHKEY_CURRENT_USER;
  registry.RegPath = "SOFTWARE\\Corvane\\Tonalift";
  registry.CanCreate = true;
  return registry;
}
QString StoredString(const QString& name) {
  Store().Open();
  const QString value = Store().ValueExists(QString(), name) ? Store().ReadString(QString(), name, "?") : "<none>";
  Store().Close();
  return value;
}
// The result is text because a bool could not tell a stored false from a value that was never
// written.
QString StoredBool(const QString& name) {
  Store().Open();
  const QString value = Store().ValueExists(QString(), name)
                            ? (Store().ReadBool(QString(), name, false) ? "true" : "false")
                            : "<none>";
  Store().Close();
  return value;
}
// Writes past the dialog, so a later read shows whether the dialog itself replaced the value.
void StoreString(const QString& name, const QString& value) {
  Store().Open();
  Store().WriteString(QString(), name, value);
  Store().Close();
}
void StoreBool(const QString& name, bool value) {
  Store().Open();
  Store().WriteBool(QString(), name, value);
  Store().Close();
}

// The fields are filled by position, so their order here must follow the declaration of
// TestOutputDevice. playsFloat decides whether the HQ processor can be switched on for the device.
TestOutputDevice Device(const char* name, bool playsFloat = true, bool initFails = false) {
  return TestOutputDevice{name, true, playsFloat, initFails};
}

// Opening and confirming go through mouse clicks, so the buttons' own handlers run just as they do
// for a user.
class OptionsDialog : public WindowTest {
 protected:
  // deviceName is the name the program remembers from before; it need not be in the list, which is
  // how an unplugged device is played.
  void StartEngine(std::vector<TestOutputDevice> devices, const QString& deviceName, bool diracToUse = false) {
    RestartEngine(std::move(devices), deviceName, diracToUse);
  }
  void Open() { QTest::mouseClick(MainForm->Btn_Options, Qt::LeftButton); }
  void Ok() { QTest::mouseClick(OptionsForm->Btn_Close, Qt::LeftButton); }
  void Select(int index) { OptionsForm->CB_AudioPort->setCurrentIndex(index); }
  QStringList Listed() {
    QStringList names;
    for (int i = 0; i < OptionsForm->CB_AudioPort->count(); ++i) names << OptionsForm->CB_AudioPort->itemText(i);
    return names;
  }
  // Does nothing when a song is loaded already, so calling it again after an output change loads
  // only if the song was dropped. The engine is the one chosen at the time of the call.
  bool LoadTone() {
    return MainForm->FSongLoaded ||
           LoadSong(SineSong("options-tone.wav", 3.0, [](double) { return 440.0; }), MainForm->FDiracToUse);
  }
};

TEST_F(OptionsDialog, IsASmallNonModalDialogAboveTheMainWindow) {
  StartEngine({Device("Alpha")}, "Alpha");
  Open();
  EXPECT_TRUE(OptionsForm->isVisible());
  EXPECT_FALSE(OptionsForm->isModal());
  EXPECT_EQ(OptionsForm->parentWidget(), MainForm);
  EXPECT_EQ(OptionsForm->windowTitle(), " Options");
  // The designed 322 x 104, and a row below the buttons for each of the per-song box
  // and the HQ changes box.
  EXPECT_EQ(OptionsForm->size(), QSize(322, 152));
  // The added rows begin where the designed height of 104 ends.
  EXPECT_GE(OptionsForm->CB_RememberPerSong->y(), 104);
  EXPECT_EQ(OptionsForm->CB_RememberPerSong->text(), "remember key and tempo per song");
  // Without this flag the title bar asks for no close button, which leaves the dialog's own Ok and
  // Cancel.
  EXPECT_FALSE(OptionsForm->windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(OptionsForm->CB_AudioPort->isEditable());
  EXPECT_EQ(OptionsForm->CB_DiracToUse->text(), "Use the HQ processor for transpose and tempo change");
  EXPECT_EQ(OptionsForm->Btn_Close->toolTip(), "Fenster schließen");
  EXPECT_EQ(MainForm->cursor().shape(), Qt::ArrowCursor);
  const std::vector<QWidget*> tabOrder{OptionsForm->CB_AudioPort, OptionsForm->CB_DiracToUse, OptionsForm->Btn_Cancel,
                                       OptionsForm->Btn_Close};
  QWidget* focus = tabOrder.front();
  for (std::size_t i = 1; i < tabOrder.size(); ++i) {
    // The focus chain also holds widgets that Tab passes over, so the walk goes on to the next one
    // whose policy includes TabFocus. The chain is a ring, and the walk ends as long as one widget
    // in it takes Tab.
    do focus = focus->nextInFocusChain();
    while (!(focus->focusPolicy() & Qt::TabFocus));
    EXPECT_EQ(focus, tabOrder[i]) << "tab stop " << i;
  }
  QTest::mouseClick(OptionsForm->Btn_Cancel, Qt::LeftButton);
  EXPECT_FALSE(OptionsForm->isVisible());
}

TEST_F(OptionsDialog, OpeningSelectsTheStoredDeviceOrTheFirst) {
  StartEngine({Device("Alpha"), Device("Twin"), Device("Twin"), Device("Omega")}, "Twin", true);
  Open();
  EXPECT_EQ(Listed(), QStringList({"Alpha", "Twin", "Twin", "Omega"}));
  EXPECT_EQ(OptionsForm->CB_AudioPort->currentIndex(), 2);  // the last of equal names
  // BASS keeps number 0 for its silent device, so list index 2 is device 3.
  EXPECT_EQ(AudioPlayer->FDeviceNumber, 3);
  EXPECT_TRUE(OptionsForm->CB_DiracToUse->isChecked());

  // The fields are changed directly while the dialog is still showing. The next click on Options
  // must read them again instead of keeping the old selection.
  MainForm->FAudioDeviceName = "Gone";
  MainForm->FDiracToUse = false;
  Open();
  EXPECT_EQ(OptionsForm->CB_AudioPort->currentIndex(), 0);
  EXPECT_FALSE(OptionsForm->CB_DiracToUse->isChecked());
}

TEST_F(OptionsDialog, OkWithoutChangesWritesAndReopensNothing) {
  StartEngine({Device("Alpha"), Device("Beta")}, "Beta");
  // Both planted values differ from what the window holds, "Beta" and false, so a write by Ok
  // would be seen.
  StoreString("AudioDeviceName", "stored elsewhere");
  StoreBool("DiracToUse", true);
  ASSERT_TRUE(LoadTone());
  Open();
  Ok();
  EXPECT_FALSE(OptionsForm->isVisible());
  EXPECT_EQ(StoredString("AudioDeviceName"), "stored elsewhere");
  EXPECT_EQ(StoredBool("DiracToUse"), "true");
  EXPECT_EQ(AudioPlayer->FDeviceNumber, 2);
  EXPECT_TRUE(MainForm->FSongLoaded);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(OptionsDialog, ADeviceChangeReopensTheOutputOnTheNewDevice) {
  StartEngine({Device("Alpha"), Device("Beta")}, "Alpha");
  ASSERT_TRUE(LoadTone());
  // The key is moved off zero first; otherwise the "0" expected after the change would prove no
  // reset.
  MainForm->Btn_TransposeUpClick();
  Open();
  Select(1);
  Ok();
  EXPECT_EQ(MainForm->FAudioDeviceName, "Beta");
  EXPECT_EQ(StoredString("AudioDeviceName"), "Beta");
  EXPECT_EQ(AudioPlayer->FDeviceNumber, 2);
  EXPECT_TRUE(AudioPlayer->FBassReady);
  // The song's streams went with the old output: the window has no song until the next load.
  EXPECT_FALSE(MainForm->FSongLoaded);
  EXPECT_EQ(MainForm->L_Transpose->text(), "0");
  EXPECT_EQ(MainForm->L_Tempo->text(), "-");
  EXPECT_TRUE(MainForm->Btn_File->toolTip().isEmpty());
  EXPECT_TRUE(Messages().empty());
  // The song went with the old output, so this really loads again and Play below tries the new
  // device.
  ASSERT_TRUE(LoadTone());
  MainForm->Btn_PlayClick();
  EXPECT_TRUE(AudioPlayer->FPlaying);
  MainForm->Btn_StopClick();
}

TEST_F(OptionsDialog, OfTwoDevicesWithTheSameNameTheLastIsUsed) {
  StartEngine({Device("Alpha"), Device("Twin"), Device("Twin")}, "Alpha");
  Open();
  // Index 1 is the first Twin, but the device is looked up by name and the last match wins, which
  // gives number 3.
  Select(1);
  Ok();
  EXPECT_EQ(AudioPlayer->FDeviceNumber, 3);
  EXPECT_EQ(MainForm->FAudioDeviceName, "Twin");
}

TEST_F(OptionsDialog, AStoredNameNoLongerListedGivesWayToTheFirstDevice) {
  // The remembered name matches nothing, so the engine starts on the first device, number 1.
  StartEngine({Device("Alpha"), Device("Beta")}, "Unplugged");
  ASSERT_EQ(AudioPlayer->FDeviceNumber, 1);
  ASSERT_TRUE(LoadTone());
  Open();
  // Nothing was changed by hand, yet the selected "Alpha" differs from the remembered "Unplugged".
  // The name is therefore stored, while the output already runs on that device and stays open.
  Ok();
  EXPECT_EQ(StoredString("AudioDeviceName"), "Alpha");
  EXPECT_EQ(AudioPlayer->FDeviceNumber, 1);
  EXPECT_TRUE(MainForm->FSongLoaded);  // the device in use was not reopened
}

TEST_F(OptionsDialog, DiracChoiceIsStoredSilentlyWithoutASong) {
  StartEngine({Device("Alpha")}, "Alpha");
  Open();
  // With no song there is nothing to reload, so neither direction of the change may bring up a
  // message.
  OptionsForm->CB_DiracToUse->setChecked(true);
  Ok();
  EXPECT_TRUE(MainForm->FDiracToUse);
  EXPECT_EQ(StoredBool("DiracToUse"), "true");
  Open();
  OptionsForm->CB_DiracToUse->setChecked(false);
  Ok();
  EXPECT_FALSE(MainForm->FDiracToUse);
  EXPECT_EQ(StoredBool("DiracToUse"), "false");
  EXPECT_TRUE(Messages().empty());
}

TEST_F(OptionsDialog, HqChangesWithoutAPauseAreStoredAndInForceAtOnce) {
  StartEngine({Device("Alpha")}, "Alpha", true);
  ASSERT_TRUE(LoadTone());
  // Positions are mapped into the dialog's own coordinates, so boxes can be compared even if their
  // parents differ.
  const auto place = [](QWidget* w) { return QRect(w->mapTo(OptionsForm, QPoint(0, 0)), w->size()); };
  Open();
  const QRect diracBox = place(OptionsForm->CB_DiracToUse);
  const QRect liveBox = place(OptionsForm->CB_DiracLiveChanges);
  EXPECT_EQ(OptionsForm->CB_DiracLiveChanges->text(), "Change key and tempo without a pause");
  EXPECT_FALSE(OptionsForm->CB_DiracLiveChanges->isChecked());  // off by default
  // Below the buttons and the per-song box, its box right under the HQ box, all of it
  // inside the dialog.
  EXPECT_GE(liveBox.top(), place(OptionsForm->CB_RememberPerSong).bottom());
  // Equal right edges, since the two captions differ in length and cannot be used for the
  // alignment.
  EXPECT_EQ(liveBox.right(), diracBox.right());
  EXPECT_TRUE(OptionsForm->rect().contains(liveBox));
  // A width below the size hint would cut the caption off.
  EXPECT_GE(liveBox.width(), OptionsForm->CB_DiracLiveChanges->sizeHint().width());

  OptionsForm->CB_DiracLiveChanges->setChecked(true);
  Ok();
  EXPECT_TRUE(MainForm->FDiracLiveChanges);
  EXPECT_TRUE(AudioPlayer->FDiracLiveChanges);  // the loaded song too, no reload asked
  EXPECT_EQ(StoredBool("DiracLiveChanges"), "true");
  EXPECT_TRUE(Messages().empty());
  Open();
  EXPECT_TRUE(OptionsForm->CB_DiracLiveChanges->isChecked());
  // Cancel must drop this change: the setting stays on, and the box has to be cleared once more
  // after the next opening.
  OptionsForm->CB_DiracLiveChanges->setChecked(false);
  QTest::mouseClick(OptionsForm->Btn_Cancel, Qt::LeftButton);
  EXPECT_TRUE(MainForm->FDiracLiveChanges);
  Open();
  OptionsForm->CB_DiracLiveChanges->setChecked(false);
  Ok();
  EXPECT_FALSE(AudioPlayer->FDiracLiveChanges);
  EXPECT_EQ(StoredBool("DiracLiveChanges"), "false");
}

TEST_F(OptionsDialog, WithASongLoadedTheDialogGoesBeforeTheReloadMessage) {
  StartEngine({Device("Alpha")}, "Alpha");
  ASSERT_TRUE(LoadTone());
  // Starts as true, so the false expected below can come only from the hook having run with the
  // dialog hidden.
  bool dialogShownWithMessage = true;
  OnMessage = [&](const MessageRecord&) { dialogShownWithMessage = OptionsForm->isVisible(); };
  // The song is loaded on LQ and stays there. The second pass still asks for a reload, because the
  // message follows the change of the choice and not the engine the song uses.
  for (const bool on : {true, false}) {
    // Each pass counts its own messages, so the one from the pass before must go first.
    ClearMessages();
    Open();
    OptionsForm->CB_DiracToUse->setChecked(on);
    Ok();
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].text, on ? kReloadOn : kReloadOff);
    EXPECT_EQ(Messages()[0].caption, " Tonalift");
    EXPECT_EQ(Messages()[0].buttons, MessageButtons::Ok);
    EXPECT_FALSE(dialogShownWithMessage);
  }
  EXPECT_FALSE(MainForm->FUseDirac);  // the loaded song keeps its engine
}

TEST_F(OptionsDialog, DiracIsRefusedOnADeviceWithoutFloat) {
  StartEngine({Device("Plain", false)}, "Plain", true);
  EXPECT_FALSE(MainForm->FDiracToUse);  // switched off for the run at start
  // A known false in the store shows that the refused choice below was not written as true.
  StoreBool("DiracToUse", false);
  Open();
  EXPECT_FALSE(OptionsForm->CB_DiracToUse->isChecked());
  OptionsForm->CB_DiracToUse->setChecked(true);
  Ok();
  EXPECT_EQ(MessageTexts(), QStringList({kDriverMessage}));
  EXPECT_EQ(Messages()[0].caption, " Tonalift");
  EXPECT_FALSE(MainForm->FDiracToUse);
  EXPECT_EQ(StoredBool("DiracToUse"), "false");
  // Opening again must show the choice in force, not the tick that was refused.
  Open();
  EXPECT_FALSE(OptionsForm->CB_DiracToUse->isChecked());
}

TEST_F(OptionsDialog, TheFloatTestUsesTheNewDevice) {
  StartEngine({Device("Plain", false), Device("Float")}, "Plain");
  Open();
  Select(1);
  OptionsForm->CB_DiracToUse->setChecked(true);
  // The device and the HQ box change in one Ok. The output has to move to "Float" before float
  // support is tested; tested on "Plain", the choice would be refused.
  Ok();
  EXPECT_TRUE(Messages().empty());
  EXPECT_TRUE(MainForm->FDiracToUse);

  // Back on the device without float: switching off is accepted there, on is not.
  Open();
  Select(0);
  OptionsForm->CB_DiracToUse->setChecked(false);
  // Switching HQ off needs no float support, so moving to "Plain" in the same step brings no
  // message.
  Ok();
  EXPECT_FALSE(AudioPlayer->FFloatSupported);
  EXPECT_FALSE(MainForm->FDiracToUse);
  EXPECT_EQ(StoredBool("DiracToUse"), "false");
  EXPECT_TRUE(Messages().empty());
  Open();
  OptionsForm->CB_DiracToUse->setChecked(true);
  Ok();
  // No message came before this one, so the list holds exactly the refusal.
  EXPECT_EQ(MessageTexts(), QStringList({kDriverMessage}));
  EXPECT_FALSE(MainForm->FDiracToUse);
}

TEST_F(OptionsDialog, CancelAppliesNothing) {
  StartEngine({Device("Alpha"), Device("Beta")}, "Alpha");
  StoreString("AudioDeviceName", "Alpha");
  Open();
  // Both a new device and the HQ box are pending when Cancel comes, so each must be dropped.
  Select(1);
  OptionsForm->CB_DiracToUse->setChecked(true);
  QTest::mouseClick(OptionsForm->Btn_Cancel, Qt::LeftButton);
  EXPECT_FALSE(OptionsForm->isVisible());
  EXPECT_EQ(AudioPlayer->FDeviceNumber, 1);
  EXPECT_EQ(MainForm->FAudioDeviceName, "Alpha");
  EXPECT_EQ(StoredString("AudioDeviceName"), "Alpha");
  EXPECT_FALSE(MainForm->FDiracToUse);
  // The second opening shows whether the abandoned selections were left in the controls.
  Open();
  EXPECT_EQ(OptionsForm->CB_AudioPort->currentIndex(), 0);
  EXPECT_FALSE(OptionsForm->CB_DiracToUse->isChecked());
}

TEST_F(OptionsDialog, WithoutADeviceTheListIsEmptyAndDiracIsRefused) {
  StartEngine({}, "Alpha");
  Open();
  EXPECT_FALSE(OptionsForm->CB_AudioPort->isEnabled());
  EXPECT_EQ(OptionsForm->CB_AudioPort->count(), 0);
  // With no device there is no float output either, so the same driver message answers the
  // attempt.
  OptionsForm->CB_DiracToUse->setChecked(true);
  Ok();
  EXPECT_EQ(MessageTexts(), QStringList({kDriverMessage}));
  // An empty list offers no name to store, and the remembered one must survive it.
  EXPECT_EQ(MainForm->FAudioDeviceName, "Alpha");
}

// Song intake on an engine that found no device: LOAD says why, a drop is ignored.
TEST_F(OptionsDialog, WithoutADeviceLoadExplainsAndDropsAreIgnored) {
  StartEngine({}, "Alpha");
  bool dialogOpened = false;
  // If the click did open a modal dialog, its own event loop would run this timer, which notes the
  // dialog and closes it. The test then fails instead of hanging in the click.
  QTimer::singleShot(0, [&] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      dialogOpened = true;
      modal->close();
    }
  });
  QTest::mouseClick(MainForm->Btn_File, Qt::LeftButton);
  // When no dialog opens, the timer is still waiting after the click. It must fire here, while the
  // local flag it refers to still exists.
  RunEvents(20);
  EXPECT_FALSE(dialogOpened);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].text, "There is no audio interface in your computer!\r\nTherefor no audio playback posible!");
  EXPECT_EQ(Messages()[0].caption, " Tonalift");

  // A made-up value shows whether the drop touched the field at all.
  MainForm->FAutoloadFile = "unchanged";
  // The dropped file is a real, playable song, so only the lack of a device can be the reason it
  // is ignored.
  MainForm->DropedFilesDropFiles({SineSong("no-device.wav", 1.0, [](double) { return 440.0; })});
  EXPECT_EQ(MainForm->FAutoloadFile, "unchanged");
  EXPECT_FALSE(MainForm->AutoloadTimer->isActive());
  // The count is still the one message from the click: a drop is passed over silently.
  EXPECT_EQ(Messages().size(), 1u);
}

}  // namespace
}  // namespace window_test
