// What the program remembers of each song it has played: the loop, the markers, a
// corrected tempo, and the key, tempo step and engine, keyed by the song's
// fingerprint. One value per song in the settings store (below the key "Songs", in a
// fixed set of slots), held in memory from the start and written through one song at
// a time; when every slot is taken the song used longest ago gives its slot up.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/Markers.h"

class TMyRegistry;

struct TSongMemory {
  std::int64_t LoopStartMs = -1, LoopEndMs = -1;  // -1: not marked
  bool LoopOn = false;
  std::vector<TMarker> Markers;
  int Transpose = 0;
  int Cents = 0;  // fine tuning beside Transpose, -50 to 50
  int TempoStep = 0;
  bool UseDirac = false;
  float SongBpm = 0.0f;  // the tempo the user corrected the detected one to; 0: none
};

class TSongMemories {
 public:
  static constexpr int kSlots = 200;

  // Reads every slot once, at start; a slot that does not parse counts as free.
  void Load(TMyRegistry& registry);
  std::optional<TSongMemory> Find(const QString& fingerprint) const;
  // Keeps `memory` for the song, as the one used last, and writes its slot.
  void Remember(TMyRegistry& registry, const QString& fingerprint, const TSongMemory& memory);

 private:
  struct Slot {
    QString Fingerprint;  // empty: free
    std::int64_t Used = 0;  // larger is more recent
    TSongMemory Memory;
  };
  std::vector<Slot> FSlots = std::vector<Slot>(kSlots);
  std::int64_t FLastUse = 0;
};
