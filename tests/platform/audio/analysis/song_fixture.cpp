/*
 * Runs the Python synthesiser once per request, has it write a WAV into a folder of this process,
 * mixes that file down to mono and deletes it again. A failed command or an unreadable file comes
 * back as audio without samples, so callers check for that before they measure.
 */
#include "song_fixture.h"

#include <sndfile.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace {

// Keeps a key such as F# major together as one shell argument; the text itself must hold no single
// quote.
std::string Quoted(const std::string& text) { return "'" + text + "'"; }

MonoAudio ReadMono(const std::string& path) {
  SF_INFO info{};
  MonoAudio audio;
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) return audio;
  std::vector<float> frames(static_cast<std::size_t>(info.frames * info.channels));
  const sf_count_t got = sf_readf_float(file, frames.data(), info.frames);
  sf_close(file);
  audio.sampleRate = info.samplerate;
  // Sized by the frames actually read, which can be fewer than the header announced.
  audio.samples.resize(static_cast<std::size_t>(got));
  for (sf_count_t i = 0; i < got; ++i) {
    float sum = 0.0f;
    for (int c = 0; c < info.channels; ++c) sum += frames[static_cast<std::size_t>(i * info.channels + c)];
    audio.samples[static_cast<std::size_t>(i)] = sum / static_cast<float>(info.channels);
  }
  return audio;
}

}  // namespace

MonoAudio SynthesiseSong(const SongSpec& spec) {
  // The process id keeps test programs that run side by side from deleting each other's songs.
  const auto folder = std::filesystem::temp_directory_path() /
                      ("tonalift-analysis-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  std::ostringstream name;
  name << spec.bpm << "-" << spec.key << "-" << spec.sampleRate << "-" << spec.tuningHz << ".wav";
  const std::string path = (folder / name.str()).string();
  std::ostringstream command;
  command << "/usr/bin/python3 " << Quoted(TONALIFT_SOURCE_DIR "/resources/demo/song_synth.py")
          << " --bpm " << spec.bpm << " --key " << Quoted(spec.key) << " --seconds " << spec.seconds
          << " --rate " << spec.sampleRate << " --style " << spec.style << " --tuning " << spec.tuningHz
          << " --seed 7 --out "
          << Quoted(path);
  MonoAudio audio;
  if (std::system(command.str().c_str()) == 0) audio = ReadMono(path);
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  std::filesystem::remove(folder, ignored);  // only once empty
  return audio;
}
