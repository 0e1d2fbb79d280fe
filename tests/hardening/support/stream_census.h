// Which audio layer streams are alive. Layer handles are numbered upwards and never
// reused, so every stream made between two probe streams has a handle between
// theirs, and a handle there that still answers is a stream nobody freed yet.
#pragma once

#include <vector>

#include "platform/audio/audio_layer.h"

class StreamCensus {
 public:
  StreamCensus();  // marks where the streams to count begin
  // Handles made since the mark that are still alive.
  std::vector<DWORD> alive() const;

 private:
  DWORD first_ = 0;
};
