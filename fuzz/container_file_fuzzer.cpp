// Arbitrary bytes opened as an ".m4a" song through the audio layer: the MP4 and
// Matroska families that FFmpeg's libraries read.
#include "fuzz/song_file_fuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  OpenSongBytes(data, size, ".m4a");
  return 0;
}
