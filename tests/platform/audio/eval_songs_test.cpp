// Tempo and key of songs of the analysis bench's evaluation set (General MIDI songs
// with drums, bass, chords and melody, rendered through FluidSynth, as WAV and MP3):
// the BPM the window shows after a load, at the slow and fast ends of the default
// range, with syncopated drums and with a tempo change, and the key the detector
// names. The set's build script makes each song, 40 s long, when its test runs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/audio/analysis/key_detector.h"
#include "platform/audio/audio_fixtures.h"
#include "platform/audio/audio_layer.h"

using namespace audio_test;

namespace {

struct EvalSong {
  const char* name;  // the song's name in the set
  double bpm;        // its tempo (of the longest steady stretch)
  const char* key;
};

void PrintTo(const EvalSong& song, std::ostream* os) { *os << song.name; }

// Slow and fast ends, a fast song without a backbeat, syncopated drums, and two songs
// whose tempo changes (the first tempo holds longest).
const EvalSong kSongs[] = {
    {"midi50-shuffle-70-D-major", 70.0, "D major"},   {"midi31-punk-188-C#-minor", 188.0, "C# minor"},
    {"midi13-swing-184-G-major", 184.0, "G major"},   {"midi40-hiphop-88-E-minor", 88.0, "E minor"},
    {"midi46-funk-114-Bb-minor", 114.0, "Bb minor"},  {"midi08-pop-122.5-Ab-major", 122.5, "Ab major"},
    {"midi12-swing-160-C-minor", 160.0, "C minor"},
};

// The detection the engine runs after a load: from 5 s to the length in whole
// seconds (milliseconds divided by 1001), the default range, doubling slow results.
float WindowBpm(const std::string& path) {
  const HSTREAM channel = BASS_StreamCreateFile(false, path.c_str(), 0, 0, BASS_STREAM_DECODE);
  if (channel == 0) return -1.0f;
  const double seconds = BASS_ChannelBytes2Seconds(channel, BASS_ChannelGetLength(channel, BASS_POS_BYTE));
  const long lengthMs = std::lrint(seconds * 1000.0);
  const float bpm = BASS_FX_BPM_DecodeGet(channel, 5.0, double(lengthMs / 1001), 0,
                                          BASS_FX_BPM_BKGRND | BASS_FX_BPM_MULT2 | BASS_FX_FREESOURCE, nullptr);
  BASS_FX_BPM_Free(channel);
  return bpm;
}

// The whole song through the layer's decoder into the key detector.
KeyEstimate SongKey(const std::string& path) {
  const HSTREAM channel = BASS_StreamCreateFile(false, path.c_str(), 0, 0, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT);
  BASS_CHANNELINFO info{};
  if (channel == 0 || !BASS_ChannelGetInfo(channel, &info)) return {};
  KeyDetector detector(static_cast<int>(info.freq));
  std::vector<float> block(4096 * info.chans), mono(4096);
  for (DWORD got; (got = BASS_ChannelGetData(channel, block.data(), DWORD(block.size() * sizeof(float)))) != 0 &&
                  got != 0xFFFFFFFF;) {
    const std::size_t frames = got / sizeof(float) / info.chans;
    for (std::size_t f = 0; f < frames; ++f) {
      float sum = 0.0f;
      for (DWORD c = 0; c < info.chans; ++c) sum += block[f * info.chans + c];
      mono[f] = sum / static_cast<float>(info.chans);
    }
    detector.process(mono.data(), frames);
  }
  BASS_StreamFree(channel);
  return detector.finish();
}

class EvalSongs : public testing::TestWithParam<EvalSong> {
 protected:
  // Builds the song of this test into the temporary folder.
  bool build() {
    const std::string command = "/usr/bin/python3 '" TONALIFT_SOURCE_DIR "/bench/analysis/build_eval_set.py' '" +
                                folder_.file("set") + "' --seconds 40 --jobs 1 --only '^" +
                                GetParam().name + "$' >/dev/null";
    return std::system(command.c_str()) == 0;
  }
  std::string path(const char* extension) const { return folder_.file("set") + "/" + GetParam().name + extension; }

  TempDir folder_;
  NoSoundLayer layer_;
};

TEST_P(EvalSongs, ShowsTheTempoAndNamesTheKeyForTheWavAndTheMp3Copy) {
  ASSERT_TRUE(build()) << "the song could not be built";
  const EvalSong& song = GetParam();
  const float wav = WindowBpm(path(".wav"));
  const float mp3 = WindowBpm(path(".mp3"));
  EXPECT_NEAR(std::nearbyint(wav), song.bpm, 0.5);
  EXPECT_EQ(std::nearbyint(mp3), std::nearbyint(wav)) << "WAV " << wav << ", MP3 " << mp3;
  for (const char* extension : {".wav", ".mp3"}) {
    const KeyEstimate key = SongKey(path(extension));
    EXPECT_EQ(KeyName(key.key), song.key) << extension;
    EXPECT_GT(key.confidence, 0.0) << extension;
  }
}

INSTANTIATE_TEST_SUITE_P(Songs, EvalSongs, testing::ValuesIn(kSongs));

}  // namespace
