// Decoding: formats, lengths, sample values, seeks, error codes and handles.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <random>

#include "audio_fixtures.h"
#include "platform/audio/audio_layer.h"

using namespace audio_test;

namespace {

// Reports the worst single sample, not an average, so one wrong sample is enough to fail a
// comparison. Both arrays must hold count samples; a count of 0 gives 0.
float maxDifference(const float* a, const float* b, size_t count) {
  float worst = 0.0f;
  for (size_t i = 0; i < count; ++i) worst = std::max(worst, std::fabs(a[i] - b[i]));
  return worst;
}

// A test signal whose channels differ: channel c is a sine of 300 + 100 c Hz.
Signal channelSines(int channels, int rate, double seconds) {
  // Channel 0 sounds at 300 Hz and channel 5 at 800 Hz, so swapped or merged channels show up as
  // wrong samples.
  return makeSignal(rate, channels, seconds, [](int c, double t) {
    return 0.4f * static_cast<float>(std::sin(2.0 * M_PI * (300.0 + 100.0 * c) * t));
  });
}

// One WAV format to write, with what the layer must report about it. The bits are compared with
// origres, which is 32 for float files as well as for 32-bit integers.
struct WavCase {
  const char* name;
  int subtype;
  int channels;
  int rate;
  DWORD bits;
  // One step of the format for 8 and 16 bits, about eight steps for 24 bits, and 0 for float
  // files, whose samples must come back unchanged.
  float tolerance;  // of the decoded samples against the source
};

class WavFormats : public ::testing::TestWithParam<WavCase> {};

// Opens the same file once for float and once for 16-bit output. Byte lengths follow the output
// format, not the file's: half a second of 44100 Hz stereo is 22050 frames, which makes 176400
// bytes as float and 88200 as 16-bit.
TEST_P(WavFormats, ReportInfoLengthAndSamples) {
  const WavCase& c = GetParam();
  NoSoundLayer layer;
  TempDir dir;
  Signal source = channelSines(c.channels, c.rate, 0.5);
  const std::string path = dir.file("in.wav");
  writeWav(path, source, c.subtype);

  for (DWORD flags : {BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT, BASS_STREAM_DECODE}) {
    HSTREAM stream = BASS_StreamCreateFile(false, path.c_str(), 0, 0, flags);
    ASSERT_NE(stream, 0u) << BASS_ErrorGetCode();
    BASS_CHANNELINFO info{};
    ASSERT_TRUE(BASS_ChannelGetInfo(stream, &info));
    EXPECT_EQ(info.freq, static_cast<DWORD>(c.rate));
    EXPECT_EQ(info.chans, static_cast<DWORD>(c.channels));
    EXPECT_EQ(info.origres, c.bits);
    EXPECT_EQ(info.flags, flags);
    const DWORD sampleBytes = (flags & BASS_SAMPLE_FLOAT) ? 4 : 2;
    EXPECT_EQ(BASS_ChannelGetLength(stream, BASS_POS_BYTE),
              static_cast<QWORD>(source.frames()) * c.channels * sampleBytes);
    if (flags & BASS_SAMPLE_FLOAT) {
      std::vector<float> decoded = decodeAll(stream, info.chans);
      ASSERT_EQ(decoded.size(), source.samples.size());
      EXPECT_LE(maxDifference(decoded.data(), source.samples.data(), decoded.size()), c.tolerance);
    } else {
      // The 64 spare samples make the call ask for more than the file holds, so the returned byte
      // count shows where decoding really ended.
      std::vector<short> decoded(source.samples.size() + 64);
      DWORD got = BASS_ChannelGetData(stream, decoded.data(), static_cast<DWORD>(decoded.size() * 2));
      ASSERT_EQ(got, source.samples.size() * 2);
      float worst = 0.0f;
      for (size_t i = 0; i < source.samples.size(); ++i)
        worst = std::max(worst, std::fabs(decoded[i] / 32768.0f - source.samples[i]));
      // Output in 16 bits rounds by itself, so even the finer formats are allowed one 16-bit step
      // here.
      EXPECT_LE(worst, std::max(c.tolerance, 1.0f / 32768.0f));
    }
    // Both branches have read up to the end by now: the stream must count as stopped, and a
    // further read must return -1, not 0 bytes.
    EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_STOPPED);
    float block[64];
    EXPECT_EQ(BASS_ChannelGetData(stream, block, sizeof block), static_cast<DWORD>(-1));
    EXPECT_TRUE(BASS_StreamFree(stream));
  }
}

// The last argument turns each case's name into the test's name, so the names must be unique and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Wav, WavFormats,
    ::testing::Values(WavCase{"pcm8_mono", SF_FORMAT_PCM_U8, 1, 22050, 8, 1.0f / 128},
                      WavCase{"pcm16_stereo", SF_FORMAT_PCM_16, 2, 44100, 16, 1.0f / 32768},
                      WavCase{"pcm24_stereo", SF_FORMAT_PCM_24, 2, 48000, 24, 1e-6f},
                      WavCase{"pcm32_mono", SF_FORMAT_PCM_32, 1, 44100, 32, 1e-6f},
                      WavCase{"float_stereo", SF_FORMAT_FLOAT, 2, 96000, 32, 0.0f},
                      WavCase{"pcm16_six_channels", SF_FORMAT_PCM_16, 6, 44100, 16, 1.0f / 32768}),
    [](const auto& info) { return std::string(info.param.name); });

// An MP3 made from a known signal with lame: exact length and sample-exact seeks,
// with and without a LAME tag, constant and variable bitrate.
struct Mp3Case {
  const char* name;
  const char* options;
  // When false, the comparison with the source is skipped; the length and the seeks are still
  // checked against the file's own decoding.
  bool exactAgainstSource;  // the LAME tag tells the encoder delay and padding
};

class Mp3Decoding : public ::testing::TestWithParam<Mp3Case> {};

// Decodes the whole file once and keeps the result as the reference: the reported length must
// equal its size, and each later seek must deliver the same samples as the reference holds at that
// place.
TEST_P(Mp3Decoding, ExactLengthAndSampleExactSeeks) {
  const Mp3Case& c = GetParam();
  NoSoundLayer layer;
  TempDir dir;
  // A rising tone, so that an offset shows up as a mismatch.
  Signal source = makeSignal(44100, 2, 3.0, [](int ch, double t) {
    // The phase 200 t + 150 t² makes a pitch of 200 + 300 t Hz, from 200 Hz at the start to 1100
    // Hz after 3 s, so no two places sound alike. Adding ch shifts the right channel by one
    // radian, which tells it from the left.
    return 0.4f * static_cast<float>(std::sin(2.0 * M_PI * (200.0 * t + 150.0 * t * t) + ch));
  });
  writeWav(dir.file("in.wav"), source, SF_FORMAT_PCM_16);
  ASSERT_TRUE(encodeMp3(dir.file("in.wav"), dir.file("in.mp3"), c.options));
  const std::string mp3 = dir.file("in.mp3");

  HSTREAM stream = BASS_StreamCreateFile(false, mp3.c_str(), 0, 0,
                                         BASS_STREAM_DECODE | BASS_STREAM_PRESCAN | BASS_SAMPLE_FLOAT);
  ASSERT_NE(stream, 0u) << BASS_ErrorGetCode();
  BASS_CHANNELINFO info{};
  ASSERT_TRUE(BASS_ChannelGetInfo(stream, &info));
  EXPECT_EQ(info.freq, 44100u);
  EXPECT_EQ(info.chans, 2u);
  // MP3 stores no sample resolution, so none is reported.
  EXPECT_EQ(info.origres, 0u);
  const QWORD length = BASS_ChannelGetLength(stream, BASS_POS_BYTE);
  std::vector<float> whole = decodeAll(stream, 2);
  EXPECT_EQ(length, whole.size() * sizeof(float)) << "the length is what decoding delivers";
  if (c.exactAgainstSource) {
    EXPECT_EQ(whole.size(), source.samples.size());
    // Gapless: the decoded signal lines up with the source (lossy, so loosely).
    double error = 0.0, energy = 0.0;
    for (size_t i = 0; i < std::min(whole.size(), source.samples.size()); ++i) {
      error += (whole[i] - source.samples[i]) * (whole[i] - source.samples[i]);
      energy += source.samples[i] * source.samples[i];
    }
    // An error energy of 1 % lies 20 dB below the signal. Shifting this sweep by just two samples
    // would already give about 4 %, so the check catches an encoder delay that was not removed.
    EXPECT_LT(error / energy, 0.01);
  }
  // Frames of 8 bytes, two float channels each. Even the last target leaves room for the 4096
  // frames read after it: 120000 + 4096 is below the song's 132300.
  for (long frame : {0L, 1L, 1151L, 44100L, 70001L, 120000L}) {
    ASSERT_TRUE(BASS_ChannelSetPosition(stream, static_cast<QWORD>(frame) * 8, BASS_POS_BYTE));
    EXPECT_EQ(BASS_ChannelGetPosition(stream, BASS_POS_BYTE), static_cast<QWORD>(frame) * 8);
    std::vector<float> part(2 * 4096);
    DWORD got = BASS_ChannelGetData(stream, part.data(), static_cast<DWORD>(part.size() * 4));
    ASSERT_EQ(got, part.size() * 4);
    EXPECT_LT(maxDifference(part.data(), whole.data() + frame * 2, part.size()), 1e-4f) << "seek to " << frame;
  }
  // One frame beyond the end must be refused, not clamped to the end.
  EXPECT_FALSE(BASS_ChannelSetPosition(stream, length + 8, BASS_POS_BYTE));
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_POSITION);
  BASS_StreamFree(stream);
}

INSTANTIATE_TEST_SUITE_P(Mp3, Mp3Decoding,
                         ::testing::Values(Mp3Case{"cbr_with_tag", "-b 192", true},
                                           Mp3Case{"vbr_with_tag", "-V 2", true},
                                           Mp3Case{"cbr_without_tag", "-b 128 -t", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Three MP3s joined without re-encoding, at 44.1, 22.05 and 48 kHz (the middle one
// mono): one song at the first part's format, as long as the three together and at
// the right pitch throughout, and seeks land in the right part.
TEST(Mp3Decoding, JoinedPartsOfOtherRatesPlayAtTheSongsRate) {
  NoSoundLayer layer;
  TempDir dir;
  std::vector<unsigned char> joined;
  const int rates[] = {44100, 22050, 48000};
  for (int i = 0; i < 3; ++i) {
    const std::string wav = dir.file("part" + std::to_string(i) + ".wav"), mp3 = wav + ".mp3";
    writeWav(wav, sine(440.0, 4.0, i == 1 ? 1 : 2, rates[i]), SF_FORMAT_PCM_16);
    ASSERT_TRUE(encodeMp3(wav, mp3, "-b 128"));
    const std::vector<unsigned char> part = readBytes(mp3);
    // The bytes are appended as they are, so each part keeps its own headers in the middle of the
    // joined file.
    joined.insert(joined.end(), part.begin(), part.end());
  }
  {
    // The block closes the stream, so that everything is on disk before the layer opens the file.
    std::ofstream out(dir.file("joined.mp3"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(joined.data()), static_cast<std::streamsize>(joined.size()));
  }
  HSTREAM stream = BASS_StreamCreateFile(false, dir.file("joined.mp3").c_str(), 0, 0,
                                         BASS_STREAM_DECODE | BASS_STREAM_PRESCAN | BASS_SAMPLE_FLOAT);
  ASSERT_NE(stream, 0u) << BASS_ErrorGetCode();
  BASS_CHANNELINFO info{};
  ASSERT_TRUE(BASS_ChannelGetInfo(stream, &info));
  EXPECT_EQ(info.freq, 44100u);
  EXPECT_EQ(info.chans, 2u);
  // Three parts of 4 s. The tolerance is about 44 frames, far less than the 1152 of one MP3 frame
  // at this rate, so a single frame too many or too few would show.
  EXPECT_NEAR(BASS_ChannelBytes2Seconds(stream, BASS_ChannelGetLength(stream, BASS_POS_BYTE)), 12.0, 0.001);
  const std::vector<float> decoded = decodeAll(stream, 2);
  EXPECT_NEAR(decoded.size() / 2 / 44100.0, 12.0, 0.001);
  const std::vector<float> left = Channel(decoded, 2, 0);
  // The half-second windows start at 0.5, 1.5 and so on up to 11.5 s, so none of them straddles a
  // join at 4 or 8 s. A 22.05 kHz part played as if it were 44.1 kHz would measure 880 Hz instead
  // of 440.
  for (double second = 0.5; second < 12.0; second += 1.0)
    EXPECT_NEAR(SineFrequency(left, std::size_t(second * 44100), 22050, 44100), 440.0, 1.0) << "at " << second << " s";
  // Into the third part: the position is where it was put and the tone goes on.
  ASSERT_TRUE(BASS_ChannelSetPosition(stream, BASS_ChannelSeconds2Bytes(stream, 10.0), BASS_POS_BYTE));
  EXPECT_NEAR(BASS_ChannelBytes2Seconds(stream, BASS_ChannelGetPosition(stream, BASS_POS_BYTE)), 10.0, 0.001);
  const std::vector<float> after = decodeAll(stream, 2, 22050);
  EXPECT_NEAR(SineFrequency(Channel(after, 2, 0), 0, 22050, 44100), 440.0, 1.0);
  BASS_StreamFree(stream);
}

TEST(Decoding, MemoryStreamReadsTheCallersBytesInPlace) {
  NoSoundLayer layer;
  TempDir dir;
  Signal source = sine(440.0, 0.3);
  writeWav(dir.file("in.wav"), source, SF_FORMAT_FLOAT);
  std::vector<unsigned char> bytes = readBytes(dir.file("in.wav"));
  // The stream reads from this vector for as long as it lives, so the vector must be neither
  // resized nor destroyed before the stream is freed.
  HSTREAM stream = BASS_StreamCreateFile(true, bytes.data(), 0, bytes.size(), BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT);
  ASSERT_NE(stream, 0u);
  // Changing the block after opening changes what is decoded: it is read in place.
  float* firstSample = reinterpret_cast<float*>(bytes.data() + bytes.size() - source.samples.size() * 4);
  // Its address is found by counting back from the end of the file, which relies on the samples
  // being the last thing in it. The change has to come before the first read.
  firstSample[0] = 0.25f;
  float out[2];
  ASSERT_EQ(BASS_ChannelGetData(stream, out, sizeof out), sizeof out);
  EXPECT_FLOAT_EQ(out[0], 0.25f);
  BASS_StreamFree(stream);
}

// What a damaged float file holds never gets past the decoder: NaN and infinities come
// out as 0 and values beyond 18 dB over full scale as that limit; loud but real values
// stay. Played, mixed or stretched streams all read through the same path.
TEST(Decoding, NonFiniteAndHugeSamplesAreMadeSafe) {
  NoSoundLayer layer;
  TempDir dir;
  const float inf = std::numeric_limits<float>::infinity();
  // Pairs of stored and expected values. The limit of 18 dB over full scale is a factor of 8, so
  // 8.5 comes out as 8 while 3 passes unchanged.
  const std::vector<std::pair<float, float>> cases = {
      {std::numeric_limits<float>::quiet_NaN(), 0.0f}, {inf, 0.0f}, {-inf, 0.0f}, {1e8f, 8.0f},
      {-3e38f, -8.0f}, {8.5f, 8.0f}, {3.0f, 3.0f}, {-0.5f, -0.5f}};
  Signal source;
  // With one channel each case is one frame, and the index of a case is also the index of its
  // decoded sample.
  source.channels = 1;
  for (const auto& c : cases) source.samples.push_back(c.first);
  writeWav(dir.file("damaged.wav"), source, SF_FORMAT_FLOAT);
  HSTREAM stream =
      BASS_StreamCreateFile(false, dir.file("damaged.wav").c_str(), 0, 0, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT);
  ASSERT_NE(stream, 0u);
  const std::vector<float> decoded = decodeAll(stream, 1);
  ASSERT_EQ(decoded.size(), cases.size());
  // Compared exactly, because values within the limit must not even be rounded.
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(decoded[i], cases[i].second) << "sample " << i;
  BASS_StreamFree(stream);
}

TEST(Decoding, FormatIsDetectedByContentNotByName) {
  NoSoundLayer layer;
  TempDir dir;
  writeWav(dir.file("in.wav"), sine(440.0, 0.3), SF_FORMAT_PCM_16);
  ASSERT_TRUE(encodeMp3(dir.file("in.wav"), dir.file("song.wav"), "-b 128"));  // an MP3 named .wav
  std::rename(dir.file("in.wav").c_str(), dir.file("song.mp3").c_str());       // a WAV named .mp3
  for (const char* name : {"song.wav", "song.mp3"}) {
    HSTREAM stream = BASS_StreamCreateFile(false, dir.file(name).c_str(), 0, 0, BASS_STREAM_DECODE);
    EXPECT_NE(stream, 0u) << name << " error " << BASS_ErrorGetCode();
    // A failed open only records the failure, so the other name is still tried; freeing its zero
    // handle is then simply refused.
    BASS_StreamFree(stream);
  }
}

TEST(Decoding, UnreadableFilesGiveTheirErrorCodes) {
  NoSoundLayer layer;
  TempDir dir;
  std::ofstream(dir.file("empty.wav")).close();
  {
    std::ofstream garbage(dir.file("garbage.mp3"), std::ios::binary);
    // The fixed seed gives the same bytes in each run, so whether some of them resemble an MP3
    // header does not change from run to run.
    std::mt19937 random(7);
    for (int i = 0; i < 100000; ++i) garbage.put(static_cast<char>(random()));
  }
  {
    std::ofstream text(dir.file("notes.wav"));
    // The text begins with the RIFF marker, so a look at the first four bytes alone would take it
    // for a WAV file.
    text << "RIFF but not really a wave file, just some text.";
  }
  // FILEOPEN stands for a path that cannot be opened as a file, FILEFORM for one that opens but
  // holds no known format. The last path is the folder itself, which exists but is not a file.
  struct Case {
    std::string path;
    int error;
  } cases[] = {{dir.file("missing.mp3"), BASS_ERROR_FILEOPEN},
               {dir.file("empty.wav"), BASS_ERROR_FILEFORM},
               {dir.file("garbage.mp3"), BASS_ERROR_FILEFORM},
               {dir.file("notes.wav"), BASS_ERROR_FILEFORM},
               {dir.file(""), BASS_ERROR_FILEOPEN}};
  for (const Case& c : cases) {
    EXPECT_EQ(BASS_StreamCreateFile(false, c.path.c_str(), 0, 0, BASS_STREAM_DECODE), 0u) << c.path;
    // Read straight after the failed call, since the code belongs to the latest call.
    EXPECT_EQ(BASS_ErrorGetCode(), c.error) << c.path;
  }
}

// Tries three dead handles on the whole interface: zero, one freed by itself, and one still open
// when the layer was shut down.
TEST(Handles, StaleAndZeroHandlesAreRefused) {
  TempDir dir;
  writeWav(dir.file("in.wav"), sine(440.0, 0.2), SF_FORMAT_PCM_16);
  // Started and stopped by hand instead of through NoSoundLayer, because the layer has to go down
  // and come up again halfway through.
  ASSERT_TRUE(BASS_Init(0, 44100, 0, nullptr, nullptr));
  HSTREAM freed = BASS_StreamCreateFile(false, dir.file("in.wav").c_str(), 0, 0, BASS_STREAM_DECODE);
  ASSERT_NE(freed, 0u);
  ASSERT_TRUE(BASS_StreamFree(freed));
  HSTREAM live = BASS_StreamCreateFile(false, dir.file("in.wav").c_str(), 0, 0, BASS_STREAM_DECODE);
  EXPECT_NE(live, freed) << "handle numbers are not reused";
  BASS_Free();
  ASSERT_TRUE(BASS_Init(0, 44100, 0, nullptr, nullptr));
  // Gives the restarted layer a stream of its own: if numbering began anew, an old handle could
  // name this stream and the calls below would reach it.
  HSTREAM afterReinit = BASS_StreamCreateFile(false, dir.file("in.wav").c_str(), 0, 0, BASS_STREAM_DECODE);
  EXPECT_NE(afterReinit, live);

  BASS_CHANNELINFO info;
  float buffer[16];
  float value;
  for (DWORD handle : {0u, freed, live}) {
    // The call under test is evaluated as the argument, before the body runs, so the error code
    // read here is the one that call left.
    auto refused = [&](bool failed, const char* what) {
      EXPECT_TRUE(failed) << what << " on " << handle;
      EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE) << what << " on " << handle;
    };
    refused(!BASS_ChannelGetInfo(handle, &info), "GetInfo");
    refused(BASS_ChannelGetLength(handle, 0) == static_cast<QWORD>(-1), "GetLength");
    refused(BASS_ChannelGetPosition(handle, 0) == static_cast<QWORD>(-1), "GetPosition");
    refused(!BASS_ChannelSetPosition(handle, 0, 0), "SetPosition");
    refused(BASS_ChannelGetData(handle, buffer, sizeof buffer) == static_cast<DWORD>(-1), "GetData");
    // Stopped is also the answer for a stream that has ended; only the error code tells a dead
    // handle from that.
    refused(BASS_ChannelIsActive(handle) == BASS_ACTIVE_STOPPED, "IsActive");
    refused(!BASS_ChannelPlay(handle, false), "Play");
    refused(!BASS_ChannelPause(handle), "Pause");
    refused(!BASS_ChannelStop(handle), "Stop");
    refused(!BASS_ChannelSetAttribute(handle, BASS_ATTRIB_VOL, 1.0f), "SetAttribute");
    refused(!BASS_ChannelGetAttribute(handle, BASS_ATTRIB_VOL, &value), "GetAttribute");
    refused(BASS_ChannelSetDSP(handle, [](HDSP, DWORD, void*, DWORD, void*) {}, nullptr, 0) == 0, "SetDSP");
    refused(!BASS_StreamFree(handle), "StreamFree");
    refused(BASS_FX_TempoCreate(handle, 0) == 0, "TempoCreate");
    refused(BASS_FX_BPM_DecodeGet(handle, 0, 1, 0, 0, nullptr) < 0, "BPM_DecodeGet");
    refused(!BASS_FX_BPM_Free(handle), "BPM_Free");
    refused(BASS_Mixer_ChannelGetPosition(handle, 0) == static_cast<QWORD>(-1), "Mixer_ChannelGetPosition");
  }
  BASS_Free();
}

TEST(Decoding, DecodeChannelsCannotBePlayed) {
  NoSoundLayer layer;
  TempDir dir;
  writeWav(dir.file("in.wav"), sine(440.0, 0.2), SF_FORMAT_PCM_16);
  HSTREAM stream = BASS_StreamCreateFile(false, dir.file("in.wav").c_str(), 0, 0, BASS_STREAM_DECODE);
  EXPECT_FALSE(BASS_ChannelPlay(stream, false));
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_DECODE);
  // The refused play must leave the stream as it was, with data still to be read.
  EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_PLAYING) << "a decode channel is active until its end";
  BASS_StreamFree(stream);
}

TEST(Decoding, DspRunsInsideGetDataOnTheCallersThreadInPriorityOrder) {
  NoSoundLayer layer;
  TempDir dir;
  writeWav(dir.file("in.wav"), sine(440.0, 0.2), SF_FORMAT_PCM_16);
  HSTREAM stream = BASS_StreamCreateFile(false, dir.file("in.wav").c_str(), 0, 0, BASS_STREAM_DECODE);
  // Filled without a lock, which is fine only because the procedures run on the thread that calls
  // BASS_ChannelGetData; the thread id recorded here is checked for that.
  struct Log {
    std::vector<int> order;
    std::thread::id thread;
  } log;
  auto first = [](HDSP, DWORD, void* buffer, DWORD length, void* user) {
    auto* l = static_cast<Log*>(user);
    l->order.push_back(1);
    l->thread = std::this_thread::get_id();
    auto* samples = static_cast<float*>(buffer);
    // The length is in bytes and the samples are floats even though the stream was opened for
    // 16-bit output, hence the division by 4.
    for (DWORD i = 0; i < length / 4; ++i) samples[i] = 0.5f;  // replaced
  };
  auto second = [](HDSP, DWORD, void* buffer, DWORD length, void* user) {
    static_cast<Log*>(user)->order.push_back(2);
    auto* samples = static_cast<float*>(buffer);
    for (DWORD i = 0; i < length / 4; ++i) samples[i] = -samples[i];  // inverted
  };
  // The lower priority is registered first, so running the procedures in order of registration
  // would fail the test.
  HDSP low = BASS_ChannelSetDSP(stream, second, &log, 1);
  HDSP high = BASS_ChannelSetDSP(stream, first, &log, 10000);
  ASSERT_NE(low, 0u);
  ASSERT_NE(high, 0u);
  short out[64];
  ASSERT_EQ(BASS_ChannelGetData(stream, out, sizeof out), sizeof out);
  // Two entries also mean that each procedure ran exactly once for this request.
  EXPECT_EQ(log.order, (std::vector<int>{1, 2}));
  EXPECT_TRUE(log.thread == std::this_thread::get_id());
  // 0.5 inverted is -0.5, times 32768 is -16384. In the opposite order the constant would
  // overwrite the inverted samples and give +16384.
  EXPECT_EQ(out[10], -16384) << "16-bit output after float DSPs";
  EXPECT_TRUE(BASS_ChannelRemoveDSP(stream, high));
  // A removed procedure's handle is dead, so a second removal is refused like any stale handle.
  EXPECT_FALSE(BASS_ChannelRemoveDSP(stream, high));
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
  BASS_StreamFree(stream);
}

}  // namespace
