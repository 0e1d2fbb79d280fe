// The song's named markers: positions in song milliseconds that the practice strip
// draws, jumps between and loops between. Plain values, no window, so that they can
// be stored per song and given back after a load.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct TMarker {
  std::string Name;  // UTF-8
  std::int64_t Ms = 0;
  bool operator==(const TMarker&) const = default;
};

// A span of the song in milliseconds, Start < End.
struct TMarkerSpan {
  std::int64_t Start = 0;
  std::int64_t End = 0;
};

// The markers of one song, kept in time order (markers at the same time keep the
// order they were added in).
class TMarkers {
 public:
  const std::vector<TMarker>& List() const { return FList; }
  void Set(std::vector<TMarker> markers);
  void Add(TMarker marker);
  void Clear() { FList.clear(); }

  // The first marker after `ms`.
  std::optional<TMarker> Next(std::int64_t ms) const;
  // The last marker more than `kPreviousGraceMs` before `ms`: a marker just passed
  // (or just jumped to) is skipped, so that repeated presses walk back while playing.
  std::optional<TMarker> Previous(std::int64_t ms) const;
  // The span between the markers around `ms`: the last marker at or before it and
  // the first one after it, the song's start or end (`songLengthMs`) where there is
  // none on that side. Empty when there are no markers or the span would be empty.
  std::optional<TMarkerSpan> Around(std::int64_t ms, std::int64_t songLengthMs) const;

  static constexpr std::int64_t kPreviousGraceMs = 750;

 private:
  std::vector<TMarker> FList;
};
