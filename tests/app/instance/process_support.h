// Real processes for the single-instance tests: a private folder per test, programs
// started with their own environment, the harness's state lines, and how loud a tone
// was in what the test sink played. Songs, the recorder and measurements come from
// tests/support.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/measure.h"
#include "support/monitor_recorder.h"
#include "support/signals.h"
#include "support/sound_files.h"

namespace instance_test {

// A fresh folder below /tmp (short, so socket paths fit), removed at the end.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The environment of the program under test: this process's own, with a private
// runtime folder, home and settings folder below `folder`.
std::vector<std::string> ProgramEnvironment(const std::string& folder,
                                            const std::vector<std::string>& extra = {});
// The runtime folder the programs in `folder` use for their lock and socket.
std::string InstanceFolder(const std::string& folder);

class Process {
 public:
  // Starts `program` in `folder` (this process's own when empty), its stdout read
  // by the state functions.
  Process(const std::string& program, const std::vector<std::string>& arguments,
          const std::vector<std::string>& environment, const std::string& folder = {});
  ~Process();  // kills it if it still runs
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // The exit code, or -1 when it has not ended within `timeoutMs`.
  int Wait(int timeoutMs);
  void Kill();
  int pid() const { return pid_; }

  using State = std::map<std::string, std::string>;
  // Reads the harness's state lines until `done` holds for the latest one (perhaps
  // the one read before); false after `timeoutMs`.
  bool WaitForState(const std::function<bool(const State&)>& done, int timeoutMs);
  // Reads state lines for `ms`; true when every one of them satisfied `steady`.
  bool StaysFor(const std::function<bool(const State&)>& steady, int ms);
  const State& state() const { return state_; }
  // Reads the output to its end (the process has ended) or for at most `timeoutMs`.
  void ReadToEnd(int timeoutMs);
  // The harness's other lines read so far ("box\t…", "handed\t…"), with their tag.
  const std::vector<std::string>& notes() const { return notes_; }

 private:
  int pid_ = -1;
  int out_ = -1;
  int status_ = -1;
  std::string pending_;
  State state_;
  std::vector<std::string> notes_;
};

// The largest amplitude of `hz` in any 100 ms window of the recording.
double PeakToneAmplitude(const std::vector<float>& stereo, double hz);

}  // namespace instance_test
