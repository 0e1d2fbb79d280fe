#include "fuzz/song_file_fuzzing.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/audio/audio_layer.h"
#include "platform/audio/decoder.h"

namespace {

constexpr DWORD kDecodeFlags = BASS_STREAM_DECODE | BASS_STREAM_PRESCAN;
// Output read from each stream: enough to run every decoder and converter path,
// little enough to keep the runs fast.
constexpr DWORD kReadBytes = 64 * 1024;

// A folder of this process's own, on a memory file system where there is one.
const std::string& Folder() {
  static const std::string folder = [] {
    std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = base + "/tonalift-fuzz-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) std::abort();
    std::string made(buffer.data());
    std::atexit([] { rmdir(Folder().c_str()); });
    return made;
  }();
  return folder;
}

void Initialise() {
  // Device 0 decodes without an output device, so the runs need no audio server.
  static const bool ready = BASS_Init(0, 44100, 0, nullptr, nullptr);
  if (!ready) std::abort();
}

// Reads up to `bytes` from the stream. The samples of a float stream must be finite
// and within the decoder's limit, whatever the file holds.
void Drain(DWORD stream, DWORD bytes, bool floats = false) {
  std::vector<float> block(5120);
  DWORD total = 0;
  while (total < bytes) {
    const DWORD got = BASS_ChannelGetData(stream, block.data(), DWORD(block.size() * sizeof(float)));
    if (got == DWORD(-1) || got == 0) break;
    for (std::size_t i = 0; floats && i < got / sizeof(float); ++i)
      if (!(std::fabs(block[i]) <= tonalift::audio::kDecodedSampleLimit)) std::abort();
    total += got;
  }
}

// The LQ engine: a decode stream owned by a tempo stream, tempo and pitch changed.
void OpenAsTempoStream(const char* path) {
  const HSTREAM decode = BASS_StreamCreateFile(false, path, 0, 0, kDecodeFlags);
  if (!decode) return;
  BASS_ChannelBytes2Seconds(decode, BASS_ChannelGetLength(decode, BASS_POS_BYTE));
  const HSTREAM tempo = BASS_FX_TempoCreate(decode, BASS_FX_FREESOURCE | BASS_STREAM_DECODE);
  if (!tempo) {
    BASS_StreamFree(decode);
    return;
  }
  BASS_ChannelSetAttribute(tempo, BASS_ATTRIB_TEMPO, 12.0f);
  BASS_ChannelSetAttribute(tempo, BASS_ATTRIB_TEMPO_PITCH, -3.0f);
  Drain(tempo, kReadBytes / 4);
  BASS_StreamFree(tempo);
}

// The HQ engine: float decode channel, its format, a seek to the middle, and the
// 44100 Hz stereo 16-bit conversion mixer for every other format.
void OpenAsDecodeChannel(const char* path) {
  const HSTREAM decode = BASS_StreamCreateFile(false, path, 0, 0, kDecodeFlags | BASS_SAMPLE_FLOAT);
  if (!decode) return;
  BASS_CHANNELINFO info{};
  BASS_ChannelGetInfo(decode, &info);
  const QWORD length = BASS_ChannelGetLength(decode, BASS_POS_BYTE);
  BASS_ChannelBytes2Seconds(decode, length);
  Drain(decode, kReadBytes / 4, true);
  if (length != QWORD(-1) && length > 0) {
    BASS_ChannelSetPosition(decode, length / 2, BASS_POS_BYTE);
    Drain(decode, kReadBytes / 4, true);
    BASS_ChannelSetPosition(decode, 0, BASS_POS_BYTE);
  }
  if (info.chans != 2 || info.freq != 44100) {
    const HSTREAM mixer = BASS_Mixer_StreamCreate(44100, 2, BASS_STREAM_DECODE | BASS_MIXER_NONSTOP);
    if (mixer && BASS_Mixer_StreamAddChannel(mixer, decode, BASS_MIXER_DOWNMIX)) {
      Drain(mixer, kReadBytes);
      BASS_Mixer_ChannelGetPosition(decode, BASS_POS_BYTE);
    }
    BASS_StreamFree(mixer);
  }
  BASS_StreamFree(decode);
}

}  // namespace

void OpenSongBytes(const std::uint8_t* data, std::size_t size, const char* extension) {
  Initialise();
  const std::string path = Folder() + "/song" + extension;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) std::abort();
  if (size && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);
  OpenAsTempoStream(path.c_str());
  OpenAsDecodeChannel(path.c_str());
  std::remove(path.c_str());
}
