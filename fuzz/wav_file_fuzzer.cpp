// Arbitrary bytes opened as a ".wav" song through the audio layer.
#include "fuzz/song_file_fuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  OpenSongBytes(data, size, ".wav");
  return 0;
}
