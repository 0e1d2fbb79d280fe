// Runs tempo and key detectors over WAV files of known tempo and key and prints one
// row per file and method: method, file, true BPM, detected BPM, true key, detected
// key, CPU seconds, audio seconds (tab-separated).
//
// Methods: "qm-linefit" (the product's TempoDetector: Queen Mary beat tracker, line
// fitted to the longest steady run of beats), "qm-median" (the same beats, median beat
// interval), "soundtouch" (SoundTouch's BPMDetect), "qm-key" (the product's
// KeyDetector). Usage: analysis_bench MIN_BPM MAX_BPM < manifest, where each manifest
// line is "path<TAB>bpm<TAB>key".
#include <sndfile.h>
#include <soundtouch/BPMDetect.h>
#include <dsp/onsets/DetectionFunction.h>
#include <dsp/tempotracking/TempoTrackV2.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/audio/analysis/beat_grid.h"
#include "platform/audio/analysis/key_detector.h"
#include "platform/audio/analysis/tempo_detector.h"

namespace {

constexpr std::size_t kBlock = 4096;

struct Audio {
  std::vector<float> mono;
  int rate = 0;
};

Audio ReadMono(const std::string& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  Audio audio;
  if (!file) return audio;
  audio.rate = info.samplerate;
  std::vector<float> frames(kBlock * static_cast<std::size_t>(info.channels));
  sf_count_t got;
  while ((got = sf_readf_float(file, frames.data(), kBlock)) > 0) {
    for (sf_count_t i = 0; i < got; ++i) {
      float sum = 0.0f;
      for (int c = 0; c < info.channels; ++c) sum += frames[i * info.channels + c];
      audio.mono.push_back(sum / static_cast<float>(info.channels));
    }
  }
  sf_close(file);
  return audio;
}

double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Feeds `audio` in blocks to `feed`, as a decoder would.
void FeedBlocks(const Audio& audio, const std::function<void(const float*, std::size_t)>& feed) {
  for (std::size_t at = 0; at < audio.mono.size(); at += kBlock)
    feed(audio.mono.data() + at, std::min(kBlock, audio.mono.size() - at));
}

double LineFitTempo(const Audio& audio, double minBpm, double maxBpm) {
  TempoDetector detector(audio.rate);
  FeedBlocks(audio, [&](const float* p, std::size_t n) { detector.process(p, n); });
  return detector.finish(minBpm, maxBpm);
}

// The same onset function and tracker as the product, with the tempo taken from the
// median beat interval instead of the fitted line.
double MedianTempo(const Audio& audio, double minBpm, double maxBpm) {
  const unsigned step = static_cast<unsigned>(std::lrint(audio.rate * 0.01161 / 16) * 16);
  DFConfig config{step, step * 2, DF_COMPLEXSD, 3.0, false, -1.0, -1.0};
  DetectionFunction onsets(config);
  std::vector<double> frame(step * 2), df;
  for (std::size_t at = 0; at + step * 2 <= audio.mono.size(); at += step) {
    std::copy_n(audio.mono.begin() + static_cast<std::ptrdiff_t>(at), step * 2, frame.begin());
    df.push_back(onsets.processTimeDomain(frame.data()));
  }
  if (df.size() < 20) return -1.0;
  df.erase(df.begin(), df.begin() + 2);
  TempoTrackV2 tracker(static_cast<float>(audio.rate), step);
  std::vector<double> periods(df.size()), tempi, beats;
  tracker.calculateBeatPeriod(df, periods, tempi);
  tracker.calculateBeats(df, periods, beats);
  if (beats.size() < 3) return -1.0;
  std::vector<double> intervals;
  for (std::size_t i = 1; i < beats.size(); ++i) intervals.push_back(beats[i] - beats[i - 1]);
  std::nth_element(intervals.begin(), intervals.begin() + intervals.size() / 2, intervals.end());
  const double seconds = intervals[intervals.size() / 2] * step / audio.rate;
  return FoldTempo(60.0 / seconds, minBpm, maxBpm);
}

double SoundTouchTempo(const Audio& audio, double minBpm, double maxBpm) {
  soundtouch::BPMDetect detector(1, audio.rate);
  FeedBlocks(audio, [&](const float* p, std::size_t n) {
    detector.inputSamples(p, static_cast<int>(n));
  });
  const double bpm = detector.getBpm();
  return bpm > 0.0 ? FoldTempo(bpm, minBpm, maxBpm) : -1.0;
}

std::string DetectKey(const Audio& audio) {
  KeyDetector detector(audio.rate);
  FeedBlocks(audio, [&](const float* p, std::size_t n) { detector.process(p, n); });
  return KeyName(detector.finish());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: analysis_bench MIN_BPM MAX_BPM < manifest\n";
    return 2;
  }
  const double minBpm = std::stod(argv[1]);
  const double maxBpm = std::stod(argv[2]);
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream fields(line);
    std::string path, bpm, key;
    if (!std::getline(fields, path, '\t') || !std::getline(fields, bpm, '\t') ||
        !std::getline(fields, key))
      continue;
    const Audio audio = ReadMono(path);
    if (audio.rate == 0) {
      std::cerr << "cannot read " << path << "\n";
      return 1;
    }
    const double audioSeconds = static_cast<double>(audio.mono.size()) / audio.rate;
    const auto row = [&](const char* method, const std::string& detected, double cpu) {
      std::cout << method << '\t' << path << '\t' << bpm << '\t' << detected << '\t' << key
                << '\t' << cpu << '\t' << audioSeconds << '\n';
    };
    const std::pair<const char*, double (*)(const Audio&, double, double)> tempoMethods[] = {
        {"qm-linefit", LineFitTempo}, {"qm-median", MedianTempo}, {"soundtouch", SoundTouchTempo}};
    for (const auto& [name, method] : tempoMethods) {
      const double start = CpuSeconds();
      const double detected = method(audio, minBpm, maxBpm);
      row(name, std::to_string(detected), CpuSeconds() - start);
    }
    const double start = CpuSeconds();
    const std::string detectedKey = DetectKey(audio);
    row("qm-key", detectedKey, CpuSeconds() - start);
  }
  return 0;
}
