// Mixer, offline tempo streams and BPM detection, all decoded (no device needed).
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>

#include "audio_fixtures.h"
#include "platform/audio/audio_layer.h"

using namespace audio_test;

namespace {

// Decodes short synthetic signals through the mixer, tempo streams and BPM detection, and compares
// length, pitch, level and error codes with values worked out from the signal. Tests that need a
// song write a WAV file into a temporary folder and open it as a decode channel, which the mixer
// and tempo streams insist on. For the mixer, the 16-bit output is pulled until the source stops,
// then scaled to float for measuring. Ownership matters throughout: with BASS_FX_FREESOURCE the
// source goes away together with the tempo stream or the detection, otherwise the test frees it.
std::vector<short> readMixer(HSTREAM mixer, DWORD source) {
  std::vector<short> out;
  std::vector<short> block(10240);
  // The source decides when to stop, because a BASS_MIXER_NONSTOP mixer goes on delivering silence
  // after its source has ended.
  while (BASS_ChannelIsActive(source) != BASS_ACTIVE_STOPPED) {
    DWORD got = BASS_ChannelGetData(mixer, block.data(), 20480);
    if (got == static_cast<DWORD>(-1)) break;
    // The count is in bytes: a full read of 20480 gives 10240 samples, or 5120 stereo frames.
    out.insert(out.end(), block.begin(), block.begin() + got / 2);
  }
  return out;
}

std::vector<float> toFloat(const std::vector<short>& in) {
  std::vector<float> out(in.size());
  // Dividing by 32768 maps -32768 to -1.0 and 16384 to 0.5.
  for (size_t i = 0; i < in.size(); ++i) out[i] = in[i] / 32768.0f;
  return out;
}

// One source layout to convert; the name becomes part of the test's name, so it has to be unique
// and free of spaces.
struct MixCase {
  const char* name;
  int rate, channels;
};

class MixerConversion : public ::testing::TestWithParam<MixCase> {};

// As the conversion into a 16-bit stereo 44100 Hz file reads it: until the source ends.
TEST_P(MixerConversion, ResamplesAndMapsToSixteenBitStereo) {
  const MixCase& c = GetParam();
  NoSoundLayer layer;
  TempDir dir;
  const double seconds = 1.0;
  writeWav(dir.file("in.wav"), sine(1000.0, seconds, c.channels, c.rate), SF_FORMAT_PCM_16);
  HSTREAM source = BASS_StreamCreateFile(false, dir.file("in.wav").c_str(), 0, 0,
                                         BASS_STREAM_DECODE | BASS_STREAM_PRESCAN | BASS_SAMPLE_FLOAT);
  HSTREAM mixer = BASS_Mixer_StreamCreate(44100, 2, BASS_STREAM_DECODE | BASS_MIXER_NONSTOP);
  ASSERT_NE(mixer, 0u);
  ASSERT_TRUE(BASS_Mixer_StreamAddChannel(mixer, source, BASS_MIXER_DOWNMIX));
  EXPECT_EQ(BASS_Mixer_ChannelGetPosition(source, BASS_POS_BYTE), 0u);
  std::vector<float> mixed = toFloat(readMixer(mixer, source));
  // The position counts the source's own bytes, not the mixer's, so at the end it equals the
  // source's length whatever the two formats are.
  EXPECT_EQ(BASS_Mixer_ChannelGetPosition(source, BASS_POS_BYTE), BASS_ChannelGetLength(source, BASS_POS_BYTE));
  // One second gives 44100 frames at any source rate: 22050 frames are stretched to twice as many,
  // 48000 are reduced. Two frames are left for rounding in the resampler.
  EXPECT_NEAR(static_cast<double>(mixed.size() / 2), seconds * 44100, 2.0) << "ends with its source";
  // 8820 samples are 4410 stereo frames, so 0.1 s is cut from each end to keep the resampler's
  // edges out of the measurement.
  std::vector<float> middle(mixed.begin() + 8820, mixed.end() - 8820);
  for (int side = 0; side < 2; ++side) {
    std::vector<float> channel = Channel(middle, 2, side);
    EXPECT_NEAR(MedianSineFrequency(channel, 44100), 1000.0, 0.5);
    float peak = 0.0f;
    for (float s : channel) peak = std::max(peak, std::fabs(s));
    // The same peak is expected from one, two and six channels, so mapping to stereo may neither
    // halve the level nor add the channels up.
    EXPECT_NEAR(peak, 0.5f, 0.02f) << "side " << side;
  }
  BASS_StreamFree(mixer);
  BASS_StreamFree(source);
}

INSTANTIATE_TEST_SUITE_P(Mixer, MixerConversion,
                         ::testing::Values(MixCase{"stereo_48000", 48000, 2}, MixCase{"mono_44100", 44100, 1},
                                           MixCase{"mono_22050", 22050, 1}, MixCase{"six_channels_44100", 44100, 6}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Mixer, RefusesWhatIsNotADecodeChannel) {
  NoSoundLayer layer;
  HSTREAM mixer = BASS_Mixer_StreamCreate(44100, 2, BASS_STREAM_DECODE | BASS_MIXER_NONSTOP);
  HSTREAM playable = BASS_StreamCreate(44100, 2, 0, nullptr, nullptr);
  EXPECT_FALSE(BASS_Mixer_StreamAddChannel(mixer, playable, BASS_MIXER_DOWNMIX));
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_DECODE);
  // The arguments are swapped here: the first handle is a valid stream but not a mixer.
  EXPECT_FALSE(BASS_Mixer_StreamAddChannel(playable, mixer, 0));
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
  // The stream never joined a mixer, so there is no position to report and the failure value comes
  // back.
  EXPECT_EQ(BASS_Mixer_ChannelGetPosition(playable, BASS_POS_BYTE), static_cast<QWORD>(-1));
}

TEST(TempoStream, OfflineRenderingScalesTheDurationAndKeepsSourcePositions) {
  NoSoundLayer layer;
  TempDir dir;
  writeWav(dir.file("in.wav"), sine(440.0, 2.0), SF_FORMAT_PCM_16);
  HSTREAM source = BASS_StreamCreateFile(false, dir.file("in.wav").c_str(), 0, 0, BASS_STREAM_DECODE);
  HSTREAM tempo = BASS_FX_TempoCreate(source, BASS_FX_FREESOURCE | BASS_STREAM_DECODE);
  ASSERT_NE(tempo, 0u);
  BASS_CHANNELINFO info{};
  ASSERT_TRUE(BASS_ChannelGetInfo(tempo, &info));
  EXPECT_EQ(info.freq, 44100u);
  EXPECT_EQ(info.chans, 2u);
  EXPECT_EQ(info.origres, 16u);
  // Plus 100 percent doubles the speed, so 2 s become 1 s or 44100 frames. The pitch is set
  // separately: 12 semitones down halve 440 Hz to 220 Hz, unaffected by the tempo.
  ASSERT_TRUE(BASS_ChannelSetAttribute(tempo, BASS_ATTRIB_TEMPO, 100.0f));
  ASSERT_TRUE(BASS_ChannelSetAttribute(tempo, BASS_ATTRIB_TEMPO_PITCH, -12.0f));
  std::vector<short> out;
  std::vector<short> block(8192);
  QWORD positionHalfway = 0;
  for (;;) {
    DWORD got = BASS_ChannelGetData(tempo, block.data(), static_cast<DWORD>(block.size() * 2));
    if (got == static_cast<DWORD>(-1)) break;
    out.insert(out.end(), block.begin(), block.begin() + got / 2);
    // Taken once, after the first block that passes half the output. With full blocks of 4096
    // frames that is the sixth, at 24576 output frames or about 49152 source frames, within the
    // tolerance below.
    if (out.size() / 2 >= 22050 && !positionHalfway) positionHalfway = BASS_ChannelGetPosition(tempo, BASS_POS_BYTE);
  }
  EXPECT_EQ(BASS_ChannelIsActive(tempo), BASS_ACTIVE_STOPPED);
  EXPECT_NEAR(static_cast<double>(out.size() / 2), 44100.0, 441.0) << "twice as fast";
  // 22050 output frames hold about 44100 source frames (4 bytes each).
  EXPECT_NEAR(static_cast<double>(positionHalfway) / 4, 44100.0 + 8192 / 2 * 2, 6000.0);
  std::vector<float> middle = toFloat({out.begin() + 8820, out.end() - 8820});
  EXPECT_NEAR(MedianSineFrequency(Channel(middle, 2, 0), 44100), 220.0, 1.0);

  // Positions on the tempo stream are in source bytes, so this is one second into the song, not
  // into the shortened output.
  ASSERT_TRUE(BASS_ChannelSetPosition(tempo, 44100 * 4, BASS_POS_BYTE));
  EXPECT_EQ(BASS_ChannelGetPosition(tempo, BASS_POS_BYTE), 44100u * 4) << "seeking clears SoundTouch";
  // The stream had been read to its end, and the seek makes it readable again.
  EXPECT_EQ(BASS_ChannelIsActive(tempo), BASS_ACTIVE_PLAYING);
  BASS_StreamFree(tempo);
  EXPECT_EQ(BASS_ChannelIsActive(source), BASS_ACTIVE_STOPPED);
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
}

TEST(TempoStream, NeedsADecodeChannel) {
  NoSoundLayer layer;
  HSTREAM playable = BASS_StreamCreate(44100, 2, 0, nullptr, nullptr);
  EXPECT_EQ(BASS_FX_TempoCreate(playable, BASS_FX_FREESOURCE), 0u);
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_DECODE);
  EXPECT_EQ(BASS_FX_TempoGetRateRatio(playable), 0.0f);
}

// Clicks at `bpm`, with a quieter off-beat between them when `offBeat`.
Signal clickTrack(double bpm, double seconds, bool offBeat = true) {
  // 128 BPM gives a period of 0.46875 s; each click is a decaying burst of 10 ms, and the off-beat
  // falls half a period later.
  const double period = 60.0 / bpm;
  return makeSignal(44100, 2, seconds, [&](int, double t) {
    double phase = std::fmod(t, period);
    double half = std::fmod(t + period / 2, period);
    float click = phase < 0.01 ? static_cast<float>(0.8 * std::sin(2 * M_PI * 1500 * phase) * std::exp(-phase * 400)) : 0.0f;
    float off = offBeat && half < 0.01 ? static_cast<float>(0.3 * std::sin(2 * M_PI * 3000 * half) * std::exp(-half * 400)) : 0.0f;
    return click + off;
  });
}

TEST(Bpm, DetectsTheTempoOnTheCallingThreadWithProgress) {
  NoSoundLayer layer;
  TempDir dir;
  writeWav(dir.file("clicks.wav"), clickTrack(128.0, 30.0), SF_FORMAT_PCM_16);
  HSTREAM channel = BASS_StreamCreateFile(false, dir.file("clicks.wav").c_str(), 0, 0, BASS_STREAM_DECODE);
  static std::vector<float> progress;
  static std::thread::id progressThread;
  // The procedure can't capture, so its results are static and have to be cleared in case the test
  // runs again in the same process.
  progress.clear();
  float bpm = BASS_FX_BPM_DecodeGet(channel, 5.0, 29.0, 0, BASS_FX_BPM_BKGRND | BASS_FX_BPM_MULT2 | BASS_FX_FREESOURCE,
                                    [](DWORD, float percent) {
                                      progress.push_back(percent);
                                      progressThread = std::this_thread::get_id();
                                    });
  EXPECT_NEAR(bpm, 128.0f, 0.5f);
  // Even with BASS_FX_BPM_BKGRND the procedure has to run on the caller's thread, before the call
  // returns.
  EXPECT_TRUE(progressThread == std::this_thread::get_id());
  ASSERT_GE(progress.size(), 90u);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_EQ(progress.back(), 100.0f);
  // The translation works from the result kept for this channel, 110 percent of 128 being 140.8,
  // so it has to come before BASS_FX_BPM_Free.
  EXPECT_NEAR(BASS_FX_BPM_Translate(channel, 110.0f, BASS_FX_BPM_TRAN_PERCENT2), bpm * 1.1f, 1e-3f);
  EXPECT_TRUE(BASS_FX_BPM_Free(channel));
  EXPECT_EQ(BASS_ChannelIsActive(channel), BASS_ACTIVE_STOPPED);
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE) << "the detection owned the channel";
}

TEST(Bpm, SlowResultsAreDoubledWithMult2) {
  NoSoundLayer layer;
  TempDir dir;
  // The off-beat is left out, as it would add a pulse at 160 and blur the difference between the
  // two results.
  writeWav(dir.file("clicks.wav"), clickTrack(80.0, 30.0, false), SF_FORMAT_PCM_16);
  HSTREAM channel = BASS_StreamCreateFile(false, dir.file("clicks.wav").c_str(), 0, 0, BASS_STREAM_DECODE);
  // The low word holds the slowest tempo and the high word the fastest. 80 lies below 100, so it
  // is reported as it is without BASS_FX_BPM_MULT2 and as 160 with it.
  const DWORD range = 100 | (200u << 16);
  // Without BASS_FX_FREESOURCE the channel survives, so the second detection can read the same
  // span again.
  float plain = BASS_FX_BPM_DecodeGet(channel, 0.0, 30.0, range, 0, nullptr);
  float doubled = BASS_FX_BPM_DecodeGet(channel, 0.0, 30.0, range, BASS_FX_BPM_MULT2, nullptr);
  EXPECT_NEAR(plain, 80.0f, 0.5f);
  EXPECT_NEAR(doubled, 160.0f, 1.0f);
  BASS_StreamFree(channel);
}

TEST(Bpm, FailuresReturnNegativeValues) {
  NoSoundLayer layer;
  TempDir dir;
  writeWav(dir.file("silence.wav"), makeSignal(44100, 1, 8.0, [](int, double) { return 0.0f; }), SF_FORMAT_PCM_16);
  HSTREAM channel = BASS_StreamCreateFile(false, dir.file("silence.wav").c_str(), 0, 0, BASS_STREAM_DECODE);
  EXPECT_LT(BASS_FX_BPM_DecodeGet(channel, 0.0, 8.0, 0, 0, nullptr), 0.0f) << "no beat";
  EXPECT_LT(BASS_FX_BPM_DecodeGet(channel, 5.0, 4.0, 0, 0, nullptr), 0.0f) << "empty span";
  EXPECT_LT(BASS_FX_BPM_DecodeGet(0, 5.0, 8.0, 0, 0, nullptr), 0.0f);
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
  // No detection on this channel found a tempo, so there is nothing to translate.
  EXPECT_LT(BASS_FX_BPM_Translate(channel, 100.0f, BASS_FX_BPM_TRAN_PERCENT2), 0.0f);
  BASS_StreamFree(channel);
}

// The progress procedure may pump the event loop, where the song can be closed.
TEST(Bpm, ChannelFreedFromTheProgressProcedureEndsTheDetection) {
  NoSoundLayer layer;
  TempDir dir;
  writeWav(dir.file("clicks.wav"), clickTrack(120.0, 20.0), SF_FORMAT_PCM_16);
  HSTREAM channel = BASS_StreamCreateFile(false, dir.file("clicks.wav").c_str(), 0, 0, BASS_STREAM_DECODE);
  static int calls = 0;
  calls = 0;
  float bpm = BASS_FX_BPM_DecodeGet(channel, 0.0, 20.0, 0, BASS_FX_FREESOURCE, [](DWORD chan, float percent) {
    ++calls;
    // Freeing the detection also frees the channel, because of BASS_FX_FREESOURCE, while the
    // detection is still reading from it.
    if (percent >= 30.0f) BASS_FX_BPM_Free(chan);
  });
  // The part already heard doesn't count: the result is a failure, not a tempo from the first 30
  // percent.
  EXPECT_LT(bpm, 0.0f);
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
  // At about one call per percent, this allows only a call or two after the channel was freed.
  EXPECT_LE(calls, 32);
}

}  // namespace
