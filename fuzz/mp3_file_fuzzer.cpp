// Arbitrary bytes opened as an ".mp3" song through the audio layer.
#include "fuzz/song_file_fuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  OpenSongBytes(data, size, ".mp3");
  return 0;
}
