/*
 * Opens the sink's device before a test and frees it afterwards, comparing the count of output
 * underruns taken at both ends. Without the audio server the test is skipped and teardown leaves
 * the layer alone. Tests get streams from open(), which writes the signal to a newly numbered
 * file, and wait for their end by polling up to a limit.
 */
#include "playback_fixture.h"

#include <cstring>
#include <string>
#include <thread>

#include "platform/audio/output_backend.h"

namespace audio_test {

void Playback::SetUp() {
  if (!HaveAudioServer()) GTEST_SKIP() << "no test audio server";
  BASS_DEVICEINFO info{};
  // 0 stands for "not found", which works because the search starts at device 1.
  int device = 0;
  for (DWORD i = 1; BASS_GetDeviceInfo(i, &info); ++i)
    if (std::strcmp(info.name, "TestSink") == 0) device = static_cast<int>(i);
  ASSERT_NE(device, 0) << "TestSink not listed";
  ASSERT_TRUE(BASS_Init(device, 44100, 0, nullptr, nullptr));
  underrunsBefore_ = tonalift::audio::outputUnderruns();
}

void Playback::TearDown() {
  if (HaveAudioServer()) {
    BASS_Free();
    EXPECT_EQ(tonalift::audio::outputUnderruns(), underrunsBefore_) << "the device ran dry";
  }
}

HSTREAM Playback::open(const Signal& signal, DWORD flags, int subtype) {
  const std::string path = dir_.file("play" + std::to_string(++files_) + ".wav");
  writeWav(path, signal, subtype);
  HSTREAM stream = BASS_StreamCreateFile(false, path.c_str(), 0, 0, flags);
  EXPECT_NE(stream, 0u) << BASS_ErrorGetCode();
  return stream;
}

void Playback::waitUntilStopped(DWORD stream, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (BASS_ChannelIsActive(stream) != BASS_ACTIVE_STOPPED && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_STOPPED) << "stops by itself at its end";
}

}  // namespace audio_test
