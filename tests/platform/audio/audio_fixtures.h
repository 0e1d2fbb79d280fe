// The audio layer tests' signals with their format, written as files into a private
// temporary folder, and what is heard in a monitor recording. Generators, files,
// measurements and the recorder come from tests/support.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/audio/audio_layer.h"
#include "support/measure.h"
#include "support/monitor_recorder.h"
#include "support/signals.h"
#include "support/sound_files.h"

namespace audio_test {

// Interleaved float frames.
struct Signal {
  int rate = 44100;
  int channels = 2;
  std::vector<float> samples;
  long frames() const { return static_cast<long>(samples.size()) / channels; }
};

// `seconds` of `channels` channels; channel c holds value(c, t) at time t seconds.
Signal makeSignal(int rate, int channels, double seconds, const std::function<float(int, double)>& value);
Signal sine(double hz, double seconds, int channels = 2, int rate = 44100, float amplitude = 0.5f);

// A folder removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Writes `signal` as WAV with a libsndfile subtype (SF_FORMAT_PCM_16, ...); a failure
// fails the test.
void writeWav(const std::string& path, const Signal& signal, int subtype);
// Encodes a 16-bit WAV at `wav` to MP3 with the lame tool; `options` e.g. "-b 192".
bool encodeMp3(const std::string& wav, const std::string& mp3, const std::string& options);
std::vector<unsigned char> readBytes(const std::string& path);

// Index of the first and one past the last frame whose left or right sample exceeds
// `threshold` in magnitude; {0, 0} when none.
std::pair<long, long> audibleSpan(const std::vector<float>& frames, float threshold = 0.02f);
// The longest run of frames inside [begin, end) whose 5 ms neighbourhood stays
// below `threshold`: a gap in what was heard.
long longestGap(const std::vector<float>& frames, long begin, long end, float threshold = 0.05f);

// The largest step between neighbouring samples of x[from .. to), a mono signal.
float largestStep(const std::vector<float>& x, long from, long to);

// Every frame a decode stream gives (up to `limitFrames`), interleaved floats.
std::vector<float> decodeAll(DWORD stream, DWORD chans, long limitFrames = 1L << 30);

// Initialises the layer on the no-sound device for the test's lifetime.
class NoSoundLayer {
 public:
  NoSoundLayer();
  ~NoSoundLayer();
};

}  // namespace audio_test
