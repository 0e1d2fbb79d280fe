// A layer initialised on the test audio server's sink "test" for each test, with
// test files written into a private folder; the device must not run dry meanwhile.
#pragma once

#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <cstdint>

#include "audio_fixtures.h"
#include "platform/audio/audio_layer.h"

namespace audio_test {

class Playback : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A stream playing `signal`, written as a WAV file with `subtype`.
  HSTREAM open(const Signal& signal, DWORD flags = 0, int subtype = SF_FORMAT_FLOAT);
  static void waitUntilStopped(DWORD stream, std::chrono::milliseconds limit = std::chrono::milliseconds(8000));

  TempDir dir_;
  int files_ = 0;
  std::uint64_t underrunsBefore_ = 0;
};

}  // namespace audio_test
