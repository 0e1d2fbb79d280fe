// CPU cost of the time-stretch layer on a stereo WAV file, two mono instances as the
// engine runs them, next to a bare Rubber Band loop with the same options.
//   stretch_bench realtime FILE SEMITONES TEMPO   -> CPU s per s of stereo output,
//                                                   layer and bare library
//   stretch_bench offline FILE SEMITONES TEMPO    -> seconds of audio per CPU second,
//                                                   layer at each quality 300..303
#include <rubberband/RubberBandStretcher.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/stretch/dirac.h"
#include "platform/stretch/stretch_options.h"

namespace {

constexpr long kBlock = 1280;  // the engine's DSP block: 10,240 bytes of stereo float

double cpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct Song {
  std::vector<float> channel[2];
  double rate = 44100.0;
};

bool load(const char* path, Song& song) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path, SFM_READ, &info);
  if (file == nullptr || info.channels != 2) return false;
  std::vector<float> interleaved(std::size_t(info.frames) * 2);
  sf_readf_float(file, interleaved.data(), info.frames);
  sf_close(file);
  for (sf_count_t i = 0; i < info.frames; ++i) {
    song.channel[0].push_back(interleaved[2 * i]);
    song.channel[1].push_back(interleaved[2 * i + 1]);
  }
  song.rate = info.samplerate;
  return true;
}

struct Reader {
  const std::vector<float>* samples;
  std::size_t position = 0;
  static long read(float** channels, long frames, void* user) {
    auto& self = *static_cast<Reader*>(user);
    for (long i = 0; i < frames; ++i, ++self.position)
      channels[0][i] = self.position < self.samples->size() ? (*self.samples)[self.position] : 0.0f;
    return frames;
  }
};

// Output frames to produce: as long as the input lasts at this time factor.
long outputFrames(const Song& song, double timeFactor) { return long(double(song.channel[0].size()) * timeFactor); }

// CPU seconds per second of stereo output through the layer.
double layerCost(const Song& song, long lambda, long quality, double pitch, double timeFactor) {
  Reader readers[2] = {{&song.channel[0]}, {&song.channel[1]}};
  DiracInstance* dirac[2];
  for (int c = 0; c < 2; ++c) {
    dirac[c] = DiracCreate(lambda, quality, 1, float(song.rate), &Reader::read, &readers[c]);
    DiracSetProperty(kDiracPropertyPitchFactor, pitch, dirac[c]);
    DiracSetProperty(kDiracPropertyTimeFactor, timeFactor, dirac[c]);
  }
  std::vector<float> out(kBlock);
  float* channels[1] = {out.data()};
  const long total = outputFrames(song, timeFactor);
  const double start = cpuSeconds();
  for (long done = 0; done < total; done += kBlock)
    for (auto* d : dirac) DiracProcess(channels, kBlock, d);
  const double used = cpuSeconds() - start;
  for (auto* d : dirac) DiracDestroy(d);
  return used / (double(total) / song.rate);
}

// The same work straight on Rubber Band: two mono stretchers, same options, fed what
// they ask for and read in the same blocks, no start alignment.
double bareCost(const Song& song, double pitch, double timeFactor) {
  using RubberBand::RubberBandStretcher;
  const int options = *tonalift::stretch::optionsFor(kDiracLambdaPreview, kDiracQualityPreview);
  std::vector<RubberBandStretcher*> stretchers;
  for (int c = 0; c < 2; ++c) {
    stretchers.push_back(new RubberBandStretcher(std::size_t(song.rate), 1, options, timeFactor, pitch));
    stretchers.back()->setMaxProcessSize(65536);
  }
  std::size_t position[2] = {0, 0};
  std::vector<float> in(65536), out(kBlock);
  const long total = outputFrames(song, timeFactor);
  const double start = cpuSeconds();
  for (long done = 0; done < total; done += kBlock) {
    for (int c = 0; c < 2; ++c) {
      RubberBandStretcher& s = *stretchers[c];
      long got = 0;
      while (got < kBlock) {
        if (s.available() > 0) {
          float* target = out.data() + got;
          got += long(s.retrieve(&target, std::size_t(std::min<long>(s.available(), kBlock - got))));
          continue;
        }
        const std::size_t wanted = std::max<std::size_t>(s.getSamplesRequired(), 1);
        const auto& samples = song.channel[c];
        for (std::size_t i = 0; i < wanted; ++i, ++position[c])
          in[i] = position[c] < samples.size() ? samples[position[c]] : 0.0f;
        const float* source = in.data();
        s.process(&source, wanted, false);
      }
    }
  }
  const double used = cpuSeconds() - start;
  for (auto* s : stretchers) delete s;
  return used / (double(total) / song.rate);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: stretch_bench realtime|offline FILE SEMITONES TEMPO\n");
    return 2;
  }
  Song song;
  if (!load(argv[2], song)) {
    std::fprintf(stderr, "cannot read a stereo WAV from %s\n", argv[2]);
    return 1;
  }
  const double pitch = std::pow(2.0, std::stod(argv[3]) / 12.0);
  const double timeFactor = 1.0 / std::stod(argv[4]);
  // Best of three runs: the figure least disturbed by other work on the machine.
  auto best = [](auto run) { return std::min({run(), run(), run()}); };
  if (std::strcmp(argv[1], "realtime") == 0) {
    const double ours = best([&] { return layerCost(song, kDiracLambdaPreview, kDiracQualityPreview, pitch, timeFactor); });
    const double bare = best([&] { return bareCost(song, pitch, timeFactor); });
    std::printf("layer (200/300)        %.4f CPU s per s of stereo\n", ours);
    std::printf("bare Rubber Band loop  %.4f CPU s per s of stereo   (layer / bare = %.2f)\n", bare, ours / bare);
  } else {
    for (long quality = kDiracQualityPreview; quality <= kDiracQualityBest; ++quality) {
      const double cost = best([&] { return layerCost(song, kDiracLambda3, quality, pitch, timeFactor); });
      std::printf("layer 203/%ld           %.1f s of stereo audio per CPU s\n", quality, 1.0 / cost);
    }
  }
  return 0;
}
