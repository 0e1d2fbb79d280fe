// Device enumeration, choice by the stored name and the float probe, on the audio
// layer's test devices.
#include <gtest/gtest.h>

#include <QApplication>

#include "app/TL_Main.h"
#include "app/forms.h"
#include "engine/TL_AudioPlayer.h"
#include "engine_fixture.h"
#include "platform/audio/output_backend.h"

using tonalift::audio::TestOutputDevice;

namespace {

// Runs the player's device enumeration against scripted device lists and checks which device it
// picks and what it reports. A test calls Create, which installs the list, stores the wanted name
// in MainForm and builds the global AudioPlayer from both; message boxes raised meanwhile are
// collected in boxes and answered with Ok. TearDown deletes the player before the form it was
// built with, and only then returns to the system's devices.
class DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // QApplication keeps references to argc and argv, and the application outlives this fixture,
    // so these must be static.
    static int argc = 1;
    static char name[] = "engine_tests";
    static char* argv[] = {name, nullptr};
    if (!qApp) new QApplication(argc, argv);
    SetMessageBoxHandler([this](const MessageRecord& r) {
      boxes.push_back(r);
      return MessageAnswer::Ok;
    });
    MainForm = new TMainForm(QStringList{});
    // HQ starts switched on, so that a test can tell whether the float probe cleared it.
    MainForm->FDiracToUse = true;
  }
  void TearDown() override {
    delete AudioPlayer;
    AudioPlayer = nullptr;
    delete MainForm;
    MainForm = nullptr;
    tonalift::audio::useSystemOutputDevices();
    // The handler captures this fixture and must not outlive it.
    SetMessageBoxHandler(nullptr);
  }
  TAudioPlayer* Create(std::vector<TestOutputDevice> devices, const QString& stored) {
    EXPECT_TRUE(tonalift::audio::useTestOutputDevices(std::move(devices)));
    MainForm->FAudioDeviceName = stored;
    AudioPlayer = new TAudioPlayer(MainForm, MainForm->FAudioDeviceName);
    return AudioPlayer;
  }
  std::vector<MessageRecord> boxes;
};

QStringList Names(const TAudioPlayer* p) {
  QStringList names;
  for (const TDeviceList& d : p->FDevices) names << QStringLiteral("%1:%2").arg(d.Number).arg(d.Name);
  return names;
}

}  // namespace

TEST_F(DeviceTest, MissingStoredNameOpensTheFirstDevice) {
  TAudioPlayer* p = Create({{"Speakers"}, {"Headphones"}}, "Gone Away");
  EXPECT_EQ(Names(p), QStringList({"1:Speakers", "2:Headphones"}));
  EXPECT_EQ(p->FDeviceCount, 2);
  EXPECT_EQ(p->FDeviceNumber, 1);
  EXPECT_TRUE(p->FBassReady);
  EXPECT_TRUE(p->FFloatSupported);
  EXPECT_TRUE(MainForm->FDiracToUse);
  EXPECT_EQ(MainForm->FAudioDeviceName, "Gone Away");  // the setting keeps its name
  EXPECT_TRUE(MainForm->FPlayerCreated);
  EXPECT_FALSE(p->FPlaying);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(DeviceTest, TheLastOfEqualNamesWinsAndNamesCompareExactly) {
  TAudioPlayer* p = Create({{"USB Audio"}, {"usb audio"}, {"USB Audio"}, {"Speakers"}}, "USB Audio");
  // Entries 1 and 3 both match the stored name and the later one wins; entry 2 differs in case
  // only and does not count.
  EXPECT_EQ(p->FDeviceNumber, 3);
  // Create overwrites the global pointer without deleting, so the first player has to go before
  // the second is built.
  delete AudioPlayer;
  tonalift::audio::useSystemOutputDevices();
  p = Create({{"USB Audio"}, {"usb audio"}, {"Speakers"}}, "usb audio");
  EXPECT_EQ(p->FDeviceNumber, 2);
}

TEST_F(DeviceTest, DisabledAndRefusingDevicesAreLeftOut) {
  TestOutputDevice disabled{"Off"};
  disabled.enabled = false;
  TestOutputDevice refusing{"Broken"};
  refusing.initFails = true;
  TAudioPlayer* p = Create({{"First"}, disabled, refusing, {"Last"}}, "Broken");
  // Numbers are places in the full list, counted from 1: leaving out 2 and 3 does not renumber
  // "Last", which stays 4.
  EXPECT_EQ(Names(p), QStringList({"1:First", "4:Last"}));
  EXPECT_EQ(p->FDeviceNumber, 1);
}

TEST_F(DeviceTest, FloatProbeFailingSwitchesHqOffInMemory) {
  TestOutputDevice integerOnly{"Old Card"};
  integerOnly.playsFloat = false;
  TAudioPlayer* p = Create({integerOnly}, "Old Card");
  EXPECT_TRUE(p->FBassReady);
  EXPECT_FALSE(p->FFloatSupported);
  EXPECT_FALSE(MainForm->FDiracToUse);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(DeviceTest, NoUsableDeviceShowsTheMessageOnce) {
  TestOutputDevice refusing{"Broken"};
  refusing.initFails = true;
  for (const std::vector<TestOutputDevice>& devices : {std::vector<TestOutputDevice>{}, {refusing}}) {
    boxes.clear();
    TAudioPlayer* p = Create(devices, "Broken");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "There is no audio interface in your computer!\r\nTherefor no audio playback posible!");
    EXPECT_EQ(boxes[0].caption, ApplicationTitle);
    EXPECT_EQ(boxes[0].buttons, MessageButtons::Ok);
    EXPECT_FALSE(p->FBassReady);
    EXPECT_EQ(p->FDeviceCount, 0);
    EXPECT_TRUE(MainForm->FPlayerCreated);
    EXPECT_FALSE(p->LoadSong("/nonexistent.mp3", MainForm->SongSettings()));
    p->Play();
    EXPECT_FALSE(p->FPlaying);
    delete AudioPlayer;
    // Cleared so that TearDown does not delete the last pass's player a second time.
    AudioPlayer = nullptr;
    tonalift::audio::useSystemOutputDevices();
  }
}

TEST_F(DeviceTest, CurrentLayerCodeGivesItsText) {
  TAudioPlayer* p = Create({{"Speakers"}}, "Speakers");
  ASSERT_TRUE(p->FBassReady);
  BASS_CHANNELINFO info{};
  // Handle 0 names no channel, so this call fails and sets the error code that the next line turns
  // into text; another BASS call in between could replace it.
  EXPECT_FALSE(BASS_ChannelGetInfo(0, &info));
  EXPECT_EQ(TAudioPlayer::BASSErrorText(), "Error BASS_ERROR_HANDLE");
}
