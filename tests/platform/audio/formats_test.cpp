// Every song format the layer reads, made by the usual tools from one known signal:
// the info it reports, a length exact to the sample, sample-exact seeks, and a choice
// of decoder by content.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "audio_fixtures.h"
#include "platform/audio/audio_layer.h"

using namespace audio_test;

namespace {

constexpr DWORD kFlags = BASS_STREAM_DECODE | BASS_STREAM_PRESCAN | BASS_SAMPLE_FLOAT;

struct FormatCase {
  const char* name;
  int sourceRate;
  int sourceChannels;
  const char* file;     // the encoded file's name
  const char* command;  // makes it from in.wav: {in} and {out} are replaced
  int rate;             // what the layer reports
  DWORD bits;
  bool exactAgainstSource;  // the container tells the encoder's delay and padding, else
                            // the length is what ffmpeg's own program decodes
  double lossyError;        // relative error of the decoded signal against the source
};

// A small test picture beside the sound, for the video cases.
constexpr const char* kVideo = "ffmpeg -nostdin -y -f lavfi -i testsrc=size=64x48:rate=10 -i {in} -shortest ";

std::string expand(std::string command, const std::string& in, const std::string& out) {
  if (size_t at = command.find("{video}"); at != std::string::npos) command.replace(at, 7, kVideo);
  for (auto [key, value] : {std::pair<std::string, std::string>{"{in}", in}, {"{out}", out}}) {
    for (size_t at; (at = command.find(key)) != std::string::npos;) command.replace(at, key.size(), "'" + value + "'");
  }
  return command + " >/dev/null 2>&1";
}

// The frames ffmpeg's own program decodes from the first audio track.
long framesByFfmpeg(const std::string& path, int channels) {
  const std::string command = "ffmpeg -nostdin -v error -i '" + path + "' -map 0:a:0 -f f32le - | wc -c";
  FILE* pipe = popen(command.c_str(), "r");
  long bytes = -1;
  if (pipe && std::fscanf(pipe, "%ld", &bytes) != 1) bytes = -1;
  if (pipe) pclose(pipe);
  return bytes / (4L * channels);
}

// A rising tone, so that a shift by one sample shows up as a mismatch.
Signal chirp(int rate, int channels, double seconds) {
  return makeSignal(rate, channels, seconds, [](int ch, double t) {
    return 0.4f * static_cast<float>(std::sin(2.0 * M_PI * (200.0 * t + 150.0 * t * t) + ch));
  });
}

class Formats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(Formats, InfoLengthAndSeeks) {
  const FormatCase& c = GetParam();
  NoSoundLayer layer;
  TempDir dir;
  const Signal source = chirp(c.sourceRate, c.sourceChannels, 3.3);
  writeWav(dir.file("in.wav"), source, SF_FORMAT_PCM_16);
  const std::string path = dir.file(c.file);
  ASSERT_EQ(std::system(expand(c.command, dir.file("in.wav"), path).c_str()), 0) << c.command;

  HSTREAM stream = BASS_StreamCreateFile(false, path.c_str(), 0, 0, kFlags);
  ASSERT_NE(stream, 0u) << BASS_ErrorGetCode();
  BASS_CHANNELINFO info{};
  ASSERT_TRUE(BASS_ChannelGetInfo(stream, &info));
  EXPECT_EQ(info.freq, static_cast<DWORD>(c.rate));
  EXPECT_EQ(info.chans, static_cast<DWORD>(c.sourceChannels));
  EXPECT_EQ(info.origres, c.bits);
  const DWORD frameBytes = info.chans * sizeof(float);
  const QWORD length = BASS_ChannelGetLength(stream, BASS_POS_BYTE);
  const std::vector<float> whole = decodeAll(stream, info.chans);
  ASSERT_EQ(length, whole.size() * sizeof(float)) << "the length is what decoding delivers";
  const long frames = static_cast<long>(length / frameBytes);
  if (c.exactAgainstSource) {
    const long expected = std::lround(double(source.frames()) * c.rate / c.sourceRate);
    EXPECT_EQ(frames, expected);
    if (c.rate == c.sourceRate) {
      double error = 0.0, energy = 0.0;
      for (size_t i = 0; i < std::min(whole.size(), source.samples.size()); ++i) {
        error += (whole[i] - source.samples[i]) * (whole[i] - source.samples[i]);
        energy += source.samples[i] * source.samples[i];
      }
      EXPECT_LT(error / energy, c.lossyError) << "gapless: the decoded signal lines up with the source";
    }
  } else {
    EXPECT_EQ(frames, framesByFfmpeg(path, c.sourceChannels));
  }

  // A seek lands on the very sample a decode from the start delivers there: the
  // samples match, and match far better than the ones beside them would.
  for (long frame : {0L, 1L, 4097L, 70001L, frames - 5000, frames}) {
    ASSERT_TRUE(BASS_ChannelSetPosition(stream, static_cast<QWORD>(frame) * frameBytes, BASS_POS_BYTE)) << frame;
    EXPECT_EQ(BASS_ChannelGetPosition(stream, BASS_POS_BYTE), static_cast<QWORD>(frame) * frameBytes);
    std::vector<float> part(4096 * info.chans);
    const DWORD got = BASS_ChannelGetData(stream, part.data(), static_cast<DWORD>(part.size() * sizeof(float)));
    const long expectedFrames = std::min(4096L, frames - frame);
    if (expectedFrames == 0) {
      EXPECT_EQ(got, static_cast<DWORD>(-1)) << "at the end";
      continue;
    }
    ASSERT_EQ(got, static_cast<DWORD>(expectedFrames * frameBytes)) << frame;
    const auto mismatch = [&](long shift) {
      double sum = 0.0;
      const long count = expectedFrames * long(info.chans) - 2 * long(info.chans);
      for (long i = long(info.chans); i < count; ++i) {
        const double d = part[size_t(i)] - whole[size_t(frame * long(info.chans) + i + shift * long(info.chans))];
        sum += d * d;
      }
      return sum;
    };
    const double exact = mismatch(0);
    EXPECT_LT(exact, 1e-6 * expectedFrames) << "seek to " << frame;
    if (frame > 0 && frame < frames - 4096) EXPECT_LT(exact * 100.0, mismatch(1)) << "seek to " << frame;
  }
  EXPECT_FALSE(BASS_ChannelSetPosition(stream, length + frameBytes, BASS_POS_BYTE));
  BASS_StreamFree(stream);

  // Another name does not change what is read.
  const std::string renamed = dir.file("song.mp3");
  ASSERT_EQ(std::rename(path.c_str(), renamed.c_str()), 0);
  stream = BASS_StreamCreateFile(false, renamed.c_str(), 0, 0, kFlags);
  ASSERT_NE(stream, 0u) << BASS_ErrorGetCode();
  EXPECT_EQ(BASS_ChannelGetLength(stream, BASS_POS_BYTE), length);
  BASS_StreamFree(stream);
}

INSTANTIATE_TEST_SUITE_P(
    Songs, Formats,
    ::testing::Values(
        FormatCase{"flac", 44100, 2, "a.flac", "flac -s -f {in} -o {out}", 44100, 16, true, 1e-8},
        FormatCase{"aiff", 44100, 2, "a.aiff", "sox {in} {out}", 44100, 16, true, 1e-8},
        FormatCase{"aac_adts", 44100, 2, "a.aac", "ffmpeg -nostdin -y -i {in} -c:a aac -b:a 160k {out}", 44100, 0,
                   false, 0},
        FormatCase{"wma", 44100, 2, "a.wma", "ffmpeg -nostdin -y -i {in} -c:a wmav2 -b:a 160k {out}", 44100, 0, false,
                   0},
        FormatCase{"wavpack", 44100, 2, "a.wv", "ffmpeg -nostdin -y -i {in} -c:a wavpack {out}", 44100, 16, true,
                   1e-8},
        FormatCase{"flac_mono_48k", 48000, 1, "a.flac", "flac -s -f {in} -o {out}", 48000, 16, true, 1e-8},
        FormatCase{"ogg_vorbis", 44100, 2, "a.ogg", "sox {in} -C 5 {out}", 44100, 0, true, 1e-2},
        FormatCase{"opus", 48000, 2, "a.opus", "opusenc --quiet --bitrate 128 {in} {out}", 48000, 0, true, 1e-2},
        FormatCase{"opus_from_44k", 44100, 2, "a.opus", "opusenc --quiet {in} {out}", 48000, 0, true, 0},
        FormatCase{"m4a_aac", 44100, 2, "a.m4a", "ffmpeg -nostdin -y -i {in} -c:a aac -b:a 160k {out}", 44100, 0,
                   true, 1e-2},
        FormatCase{"m4a_alac", 44100, 2, "a.m4a", "ffmpeg -nostdin -y -i {in} -c:a alac {out}", 44100, 16, true,
                   1e-8},
        FormatCase{"m4a_aac_mono_48k", 48000, 1, "a.m4a", "ffmpeg -nostdin -y -i {in} -c:a aac {out}", 48000, 0,
                   true, 1e-2},
        FormatCase{"mp4_video_aac", 44100, 2, "v.mp4", "{video}-c:v libx264 -c:a aac {out}", 44100, 0, true, 1e-2},
        FormatCase{"mov_video_aac", 44100, 2, "v.mov", "{video}-c:v mpeg4 -c:a aac {out}", 44100, 0, true, 1e-2},
        FormatCase{"mkv_video_aac", 44100, 2, "v.mkv", "{video}-c:v mpeg4 -c:a aac {out}", 44100, 0, false, 0},
        FormatCase{"webm_video_opus", 48000, 2, "v.webm", "{video}-c:v libvpx -c:a libopus {out}", 48000, 0, true, 1e-2},
        FormatCase{"webm_vorbis", 44100, 2, "a.webm", "ffmpeg -nostdin -y -i {in} -c:a libvorbis {out}", 44100, 0,
                   false, 0},
        FormatCase{"mp3_in_mkv", 44100, 2, "a.mkv", "ffmpeg -nostdin -y -i {in} -c:a libmp3lame {out}", 44100, 0,
                   false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
