// Decodes a file through the audio layer as fast as it can:
//   audio_bench decode FILE            16-bit decode, as the player's decoders run
//   audio_bench tempo FILE TEMPO PITCH  an offline tempo stream over FILE
// Prints the seconds of audio produced; the calling script measures the CPU time.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/audio/audio_layer.h"

namespace {

double drain(DWORD stream) {
  std::vector<char> block(1 << 16);
  QWORD bytes = 0;
  for (;;) {
    DWORD got = BASS_ChannelGetData(stream, block.data(), static_cast<DWORD>(block.size()));
    if (got == static_cast<DWORD>(-1)) break;
    bytes += got;
  }
  return BASS_ChannelBytes2Seconds(stream, bytes);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || !BASS_Init(0, 44100, 0, nullptr, nullptr)) {
    std::fprintf(stderr, "usage: audio_bench decode FILE | tempo FILE TEMPO PITCH\n");
    return 2;
  }
  const bool tempo = std::strcmp(argv[1], "tempo") == 0;
  if (tempo && argc < 5) return 2;
  DWORD stream = BASS_StreamCreateFile(false, argv[2], 0, 0, BASS_STREAM_DECODE | BASS_STREAM_PRESCAN);
  if (!stream) {
    std::fprintf(stderr, "cannot open %s: error %d\n", argv[2], BASS_ErrorGetCode());
    return 1;
  }
  if (tempo) {
    stream = BASS_FX_TempoCreate(stream, BASS_FX_FREESOURCE | BASS_STREAM_DECODE);
    BASS_ChannelSetAttribute(stream, BASS_ATTRIB_TEMPO, static_cast<float>(std::atof(argv[3])));
    BASS_ChannelSetAttribute(stream, BASS_ATTRIB_TEMPO_PITCH, static_cast<float>(std::atof(argv[4])));
  }
  std::printf("%.3f\n", drain(stream));
  BASS_Free();
  return 0;
}
