// Opens arbitrary bytes as a song file through the audio layer, the way the engine
// opens songs: as the LQ engine's tempo stream, and as the HQ engine's float decode
// channels with a seek and, for other formats, the conversion mixer.
#pragma once

#include <cstddef>
#include <cstdint>

// Writes the bytes to a file with the given extension (".wav", ".mp3") in a private
// folder and opens it through the layer; every stream it makes is freed again.
void OpenSongBytes(const std::uint8_t* data, std::size_t size, const char* extension);
