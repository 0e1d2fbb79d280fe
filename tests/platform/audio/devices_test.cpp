// Device list, opening and closing, and the float probe, on test devices.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/audio/audio_layer.h"
#include "platform/audio/output_backend.h"

using tonalift::audio::TestOutputDevice;

namespace {

// Runs the BASS calls against a made-up list of output devices, so opening, refusal and float
// support can be checked on any machine. A test first installs its list with use(), then works
// through the device and stream calls. TearDown closes the device before it restores the system
// backend, because the backend can't be switched while a device is open. A failing call is checked
// by its result first and then by BASS_ErrorGetCode, before another call replaces the code. The
// last test stands outside the fixture and asks the real audio server.
class TestDevices : public ::testing::Test {
 protected:
  void use(std::vector<TestOutputDevice> devices) { ASSERT_TRUE(tonalift::audio::useTestOutputDevices(devices)); }
  void TearDown() override {
    // The result is ignored, as a test may end with no device open.
    BASS_Free();
    tonalift::audio::useSystemOutputDevices();
  }
};

TEST_F(TestDevices, ListsNamesAndEnabledFlagsFromOne) {
  // A device's number is its place in the list, counted from one, so the second "Speakers" is
  // still reachable as 3.
  use({{"Speakers", true}, {"Broken", false}, {"Speakers", true}});
  BASS_DEVICEINFO info{};
  ASSERT_TRUE(BASS_GetDeviceInfo(1, &info));
  EXPECT_STREQ(info.name, "Speakers");
  EXPECT_EQ(info.flags & BASS_DEVICE_ENABLED, BASS_DEVICE_ENABLED);
  ASSERT_TRUE(BASS_GetDeviceInfo(2, &info));
  EXPECT_STREQ(info.name, "Broken");
  EXPECT_EQ(info.flags & BASS_DEVICE_ENABLED, 0u);
  ASSERT_TRUE(BASS_GetDeviceInfo(3, &info));
  EXPECT_FALSE(BASS_GetDeviceInfo(4, &info));
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_DEVICE);
}

TEST_F(TestDevices, InitOpensOnlyUsableDevicesAndOnlyOnce) {
  // Device 2 is disabled and device 3 is enabled but refuses to open, hence two different error
  // codes; 4 is past the end of the list.
  use({{"Good"}, {"Disabled", false}, {"Refuses", true, true, true}});
  EXPECT_FALSE(BASS_Init(2, 44100, 0, nullptr, nullptr));
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_DEVICE);
  EXPECT_FALSE(BASS_Init(3, 44100, 0, nullptr, nullptr));
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_DRIVER);
  EXPECT_FALSE(BASS_Init(4, 44100, 0, nullptr, nullptr));
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_DEVICE);
  // Nothing to free here shows that the failed attempts left no device half open.
  EXPECT_FALSE(BASS_Free());
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_INIT);

  ASSERT_TRUE(BASS_Init(1, 44100, 0, nullptr, nullptr));
  EXPECT_FALSE(BASS_Init(1, 44100, 0, nullptr, nullptr));
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ALREADY);
  EXPECT_FALSE(tonalift::audio::useSystemOutputDevices()) << "the backend stays while the device is open";
  EXPECT_TRUE(BASS_Free());
  EXPECT_TRUE(BASS_Init(1, 44100, 0, nullptr, nullptr)) << "open again after BASS_Free";
}

TEST_F(TestDevices, FloatProbeFollowsTheDevice) {
  use({{"Float", true, true}, {"Integer only", true, false}});
  for (DWORD device : {1u, 2u}) {
    ASSERT_TRUE(BASS_Init(static_cast<int>(device), 44100, 0, nullptr, nullptr));
    HSTREAM probe = BASS_StreamCreate(44100, 2, BASS_SAMPLE_FLOAT, nullptr, nullptr);
    // A playable float stream exists only on device 1; on device 2 the handle is 0 and both sides
    // are false.
    EXPECT_EQ(probe != 0, device == 1) << "device " << device;
    if (!probe) EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FORMAT);
    EXPECT_NE(BASS_StreamCreate(44100, 2, BASS_SAMPLE_FLOAT | BASS_STREAM_DECODE, nullptr, nullptr), 0u)
        << "decoding in float needs no device";
    BASS_StreamFree(probe);
    BASS_Free();
  }
}

TEST_F(TestDevices, NothingWorksBeforeInit) {
  use({{"Good"}});
  EXPECT_EQ(BASS_StreamCreate(44100, 2, 0, nullptr, nullptr), 0u);
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_INIT);
  // The file doesn't exist either, yet the expected error is the missing init, so that check has
  // to come before the file is opened.
  EXPECT_EQ(BASS_StreamCreateFile(false, "/nonexistent.wav", 0, 0, 0), 0u);
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_INIT);
  EXPECT_EQ(BASS_Mixer_StreamCreate(44100, 2, BASS_STREAM_DECODE), 0u);
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_INIT);
}

TEST_F(TestDevices, FreeEndsEveryStreamAndItsDsp) {
  use({{"Good"}});
  ASSERT_TRUE(BASS_Init(1, 44100, 0, nullptr, nullptr));
  HSTREAM stream = BASS_StreamCreate(44100, 2, BASS_SAMPLE_FLOAT, nullptr, nullptr);
  // Static because a lambda passed as a plain function pointer can't capture, and atomic because
  // the DSP runs on another thread.
  static std::atomic<int> calls{0};
  ASSERT_NE(BASS_ChannelSetDSP(stream, [](HDSP, DWORD, void*, DWORD, void*) { ++calls; }, nullptr, 0), 0u);
  ASSERT_TRUE(BASS_ChannelPlay(stream, false));
  while (calls == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(BASS_Free());
  // Read after BASS_Free has returned, so a DSP call still running or arriving in the next 50 ms
  // would change the count.
  const int after = calls;
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(calls, after);
  // A stream that merely ended is stopped too; the handle error shows that this one is gone.
  EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_STOPPED);
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
}

TEST(SystemDevices, ServerSinksAreListedByDescription) {
  if (!std::getenv("PULSE_SERVER")) GTEST_SKIP() << "no test audio server";
  std::vector<std::string> names;
  BASS_DEVICEINFO info{};
  for (DWORD i = 1; BASS_GetDeviceInfo(i, &info); ++i) names.push_back(info.name);
  EXPECT_NE(std::find(names.begin(), names.end(), "TestSink"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "SecondSink"), names.end());
}

}  // namespace
