// A song's file that cannot be read to its end (a read error, or the file cut short
// after it was opened) fails the reads of every kind of channel on it, rather than
// ending them as if the song ended there.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "audio_fixtures.h"
#include "platform/audio/audio_layer.h"
#include "support/read_faults.h"

using namespace audio_test;

namespace {

enum class Fault { ReadError, CutShort };
enum class Reader { Decode, Mixer, Tempo, Bpm };

struct ReadCase {
  std::string name;
  std::string format;  // "wav", or what the 16-bit WAV is encoded to: "mp3", "m4a"
  Fault fault;
  Reader reader;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class ReadErrors : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadErrors, FailTheChannelInsteadOfEndingIt) {
  const ReadCase c = GetParam();
  NoSoundLayer layer;
  TempDir dir;
  writeWav(dir.file("song.wav"), sine(440.0, 10.0), SF_FORMAT_PCM_16);
  std::string path = dir.file("song.wav");
  if (c.format == "mp3") {
    ASSERT_TRUE(encodeMp3(path, dir.file("song.mp3"), "-b 128"));
    path = dir.file("song.mp3");
  } else if (c.format == "m4a") {
    const std::string m4a = dir.file("song.m4a");
    ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -i '" + path + "' -c:a aac -b:a 128k -movflags +faststart '" + m4a + "'").c_str()), 0);
    path = m4a;
  }
  const DWORD flags = BASS_STREAM_DECODE | BASS_STREAM_PRESCAN | BASS_SAMPLE_FLOAT;
  const HSTREAM file = BASS_StreamCreateFile(false, path.c_str(), 0, 0, flags);
  ASSERT_NE(file, 0u);
  const QWORD length = BASS_ChannelGetLength(file, BASS_POS_BYTE);
  HSTREAM read = file;
  if (c.reader == Reader::Mixer) {
    read = BASS_Mixer_StreamCreate(48000, 2, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT | BASS_MIXER_NONSTOP);
    ASSERT_TRUE(BASS_Mixer_StreamAddChannel(read, file, BASS_MIXER_DOWNMIX));
  } else if (c.reader == Reader::Tempo) {
    read = BASS_FX_TempoCreate(file, BASS_FX_FREESOURCE | BASS_STREAM_DECODE);
    ASSERT_NE(read, 0u);
    ASSERT_TRUE(BASS_ChannelSetAttribute(read, BASS_ATTRIB_TEMPO, 10.0f));
  }

  if (c.fault == Fault::ReadError) ASSERT_EQ(read_faults::BreakOpenFile(path), 1);
  else ASSERT_EQ(::truncate(path.c_str(), std::filesystem::file_size(path) * 3 / 5), 0);

  if (c.reader == Reader::Bpm) {
    EXPECT_LT(BASS_FX_BPM_DecodeGet(file, 0.0, 10.0, 0, 0, nullptr), 0.0f);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEREAD);
  } else {
    std::vector<float> block(8192);
    QWORD total = 0;
    for (DWORD got; (got = BASS_ChannelGetData(read, block.data(), DWORD(block.size() * 4))) != DWORD(-1);) {
      ASSERT_NE(got, 0u);
      total += got;
      ASSERT_LT(total, 4 * length) << "a nonstop mixer never ends by itself";
    }
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEREAD);
    EXPECT_TRUE(BASS_ChannelReadFailed(read));
    EXPECT_EQ(BASS_ChannelIsActive(read), BASS_ACTIVE_STOPPED);
    EXPECT_EQ(BASS_ChannelGetData(read, block.data(), 64), DWORD(-1)) << "a failure lasts until a seek";
  }
  EXPECT_TRUE(BASS_ChannelReadFailed(file));

  // A seek starts over: what can still be read is read again, up to the failure.
  // (FFmpeg's reader stays failed once a read failed; opening the file again reads it.)
  if (c.reader == Reader::Decode && c.fault == Fault::CutShort && c.format != "m4a") {
    ASSERT_TRUE(BASS_ChannelSetPosition(file, 0, BASS_POS_BYTE));
    EXPECT_FALSE(BASS_ChannelReadFailed(file));
    float frame[2];
    EXPECT_EQ(BASS_ChannelGetData(file, frame, sizeof frame), sizeof frame);
  }
  if (read != file) BASS_StreamFree(read);
  if (c.reader != Reader::Tempo) BASS_StreamFree(file);
}

// Every format (libsndfile, libmpg123, FFmpeg) with every fault and every reader.
std::vector<ReadCase> Cases() {
  std::vector<ReadCase> cases;
  const std::pair<Fault, const char*> faults[] = {{Fault::ReadError, "ReadError"}, {Fault::CutShort, "CutShort"}};
  const std::pair<Reader, const char*> readers[] = {
      {Reader::Decode, "Decode"}, {Reader::Mixer, "Mixer"}, {Reader::Tempo, "Tempo"}, {Reader::Bpm, "Bpm"}};
  for (const char* format : {"wav", "mp3", "m4a"})
    for (const auto& [fault, faultName] : faults)
      for (const auto& [reader, readerName] : readers)
        cases.push_back({std::string(format) + faultName + readerName, format, fault, reader});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(SongsFaultsAndReaders, ReadErrors, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
