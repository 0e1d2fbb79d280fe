// Arbitrary bytes opened as an ".ogg" song through the audio layer: FLAC and Ogg Vorbis,
// which libsndfile reads, and Ogg Opus, which FFmpeg's libraries read.
#include "fuzz/song_file_fuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  OpenSongBytes(data, size, ".ogg");
  return 0;
}
