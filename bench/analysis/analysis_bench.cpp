// Runs tempo and key detectors over songs of known tempo and key and prints one row
// per file and method: method, file, true BPM, detected BPM, true key, detected key,
// CPU seconds, audio seconds (tab-separated). A detected BPM of -1 means no tempo; "-"
// stands for what a method does not detect.
//
// Methods:
//   "tonalift"    the BPM detection the window runs after a load: the audio layer
//                 decodes the file and detects over the span from 5 s, with the
//                 window's flags and the default range; CPU includes the decoding.
//   "qm-tracker"  the Queen Mary beat tracker's plain tempo (median beat interval,
//                 no range), on the file decoded by libsndfile
//   "soundtouch"  SoundTouch's BPMDetect, plain, on the same decoded audio
//   "tonalift-key" the product's key detector alone, on the decoded audio
//   "qm-keymode"  the Queen Mary key detector with its usual settings, the key it
//                 names most often over the song
// Usage: analysis_bench [METHOD...] < manifest, where each manifest line starts
// "path<TAB>bpm<TAB>key" (further fields are ignored); METHODs limit the run to those.
#include <dsp/keydetection/GetKeyMode.h>
#include <dsp/onsets/DetectionFunction.h>
#include <dsp/tempotracking/TempoTrackV2.h>
#include <sndfile.h>
#include <soundtouch/BPMDetect.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/audio/analysis/key_detector.h"
#include "platform/audio/audio_layer.h"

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

void FeedBlocks(const Audio& audio, const std::function<void(const float*, std::size_t)>& feed) {
  for (std::size_t at = 0; at < audio.mono.size(); at += kBlock)
    feed(audio.mono.data() + at, std::min(kBlock, audio.mono.size() - at));
}

// The call the window's BPM timer makes, on a decode channel of the file.
double WindowTempo(const std::string& path) {
  const HSTREAM channel = BASS_StreamCreateFile(false, path.c_str(), 0, 0, BASS_STREAM_DECODE);
  if (channel == 0) return -1.0;
  const double seconds = BASS_ChannelBytes2Seconds(channel, BASS_ChannelGetLength(channel, BASS_POS_BYTE));
  const long lengthMs = std::lrint(seconds * 1000.0);
  const float bpm = BASS_FX_BPM_DecodeGet(channel, 5.0, double(lengthMs / 1001), 0,
                                          BASS_FX_BPM_BKGRND | BASS_FX_BPM_MULT2 | BASS_FX_FREESOURCE, nullptr);
  BASS_FX_BPM_Free(channel);
  return bpm >= 20.0f ? bpm : -1.0;
}

double TrackerTempo(const Audio& audio) {
  constexpr unsigned kStep = 512;
  DFConfig config{kStep, kStep * 2, DF_COMPLEXSD, 3.0, false, -1.0, -1.0};
  DetectionFunction onsets(config);
  std::vector<double> frame(kStep * 2), df;
  for (std::size_t at = 0; at + kStep * 2 <= audio.mono.size(); at += kStep) {
    std::copy_n(audio.mono.begin() + static_cast<std::ptrdiff_t>(at), kStep * 2, frame.begin());
    df.push_back(onsets.processTimeDomain(frame.data()));
  }
  if (df.size() < 20) return -1.0;
  df.erase(df.begin(), df.begin() + 2);
  TempoTrackV2 tracker(static_cast<float>(audio.rate), kStep);
  std::vector<double> periods(df.size()), tempi, beats;
  tracker.calculateBeatPeriod(df, periods, tempi);
  tracker.calculateBeats(df, periods, beats);
  if (beats.size() < 3) return -1.0;
  std::vector<double> intervals;
  for (std::size_t i = 1; i < beats.size(); ++i) intervals.push_back(beats[i] - beats[i - 1]);
  std::nth_element(intervals.begin(), intervals.begin() + intervals.size() / 2, intervals.end());
  return 60.0 / (intervals[intervals.size() / 2] * kStep / audio.rate);
}

double SoundTouchTempo(const Audio& audio) {
  soundtouch::BPMDetect detector(1, audio.rate);
  FeedBlocks(audio, [&](const float* p, std::size_t n) { detector.inputSamples(p, static_cast<int>(n)); });
  const double bpm = detector.getBpm();
  return bpm > 0.0 ? bpm : -1.0;
}

std::string KeyModeKey(const Audio& audio) {
  GetKeyMode keyMode(audio.rate, 440.0f, 10.0, 10.0);
  const std::size_t block = keyMode.getBlockSize(), hop = keyMode.getHopSize();
  std::vector<double> frame(block);
  std::array<long, 25> votes{};
  for (std::size_t at = 0; at + block <= audio.mono.size(); at += hop) {
    std::copy_n(audio.mono.begin() + static_cast<std::ptrdiff_t>(at), block, frame.begin());
    const int key = keyMode.process(frame.data());  // 1..12 major C.., 13..24 minor
    if (key >= 1 && key <= 24) ++votes[static_cast<std::size_t>(key)];
  }
  const auto best = std::max_element(votes.begin(), votes.end());
  if (*best == 0) return "unknown";
  const int key = static_cast<int>(best - votes.begin());
  return KeyName(MusicalKey{(key - 1) % 12, key > 12});
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> only(argv + 1, argv + argc);
  const auto wanted = [&](const std::string& method) {
    return only.empty() || std::find(only.begin(), only.end(), method) != only.end();
  };
  if (!BASS_Init(0, 44100, 0, nullptr, nullptr)) {
    std::cerr << "the audio layer could not be started\n";
    return 1;
  }
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream fields(line);
    std::string path, bpm, key;
    if (!std::getline(fields, path, '\t') || !std::getline(fields, bpm, '\t') ||
        !std::getline(fields, key, '\t'))
      continue;
    const Audio audio = ReadMono(path);
    if (audio.rate == 0) {
      std::cerr << "cannot read " << path << "\n";
      return 1;
    }
    const double audioSeconds = static_cast<double>(audio.mono.size()) / audio.rate;
    const auto row = [&](const char* method, const std::string& detectedBpm, const std::string& detectedKey,
                         double cpu) {
      std::cout << method << '\t' << path << '\t' << bpm << '\t' << detectedBpm << '\t' << key << '\t'
                << detectedKey << '\t' << cpu << '\t' << audioSeconds << '\n';
    };
    double start = CpuSeconds();
    if (wanted("tonalift")) {
      const double window = WindowTempo(path);
      row("tonalift", std::to_string(window), "-", CpuSeconds() - start);
    }
    const std::pair<const char*, double (*)(const Audio&)> tempoMethods[] = {{"qm-tracker", TrackerTempo},
                                                                             {"soundtouch", SoundTouchTempo}};
    for (const auto& [name, method] : tempoMethods) {
      if (!wanted(name)) continue;
      start = CpuSeconds();
      const double detected = method(audio);
      row(name, std::to_string(detected), "-", CpuSeconds() - start);
    }
    if (wanted("tonalift-key")) {
      start = CpuSeconds();
      KeyDetector detector(audio.rate);
      FeedBlocks(audio, [&](const float* p, std::size_t n) { detector.process(p, n); });
      const std::string detectedKey = KeyName(detector.finish().key);
      row("tonalift-key", "-", detectedKey, CpuSeconds() - start);
    }
    if (wanted("qm-keymode")) {
      start = CpuSeconds();
      const std::string detectedKey = KeyModeKey(audio);
      row("qm-keymode", "-", detectedKey, CpuSeconds() - start);
    }
  }
  BASS_Free();
  return 0;
}
