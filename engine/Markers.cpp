/*
 * Set and Add both leave the list sorted by time, so each search can stop at its first match.
 */
#include "engine/Markers.h"

#include <algorithm>

namespace {

bool Earlier(const TMarker& a, const TMarker& b) { return a.Ms < b.Ms; }

}  // namespace

void TMarkers::Set(std::vector<TMarker> markers) {
  std::stable_sort(markers.begin(), markers.end(), Earlier);
  FList = std::move(markers);
}

void TMarkers::Add(TMarker marker) {
  // Lands behind equal times: a new marker at 500 ms follows those already at 500.
  const auto at = std::upper_bound(FList.begin(), FList.end(), marker, Earlier);
  FList.insert(at, std::move(marker));
}

std::optional<TMarker> TMarkers::Next(std::int64_t ms) const {
  const auto it = std::find_if(FList.begin(), FList.end(), [ms](const TMarker& m) { return m.Ms > ms; });
  if (it == FList.end()) return std::nullopt;
  return *it;
}

std::optional<TMarker> TMarkers::Previous(std::int64_t ms) const {
  // Searched from the back: at 5000 ms a marker at 4250 is skipped, one at 4249 found.
  const auto it = std::find_if(FList.rbegin(), FList.rend(),
                               [ms](const TMarker& m) { return m.Ms < ms - kPreviousGraceMs; });
  if (it == FList.rend()) return std::nullopt;
  return *it;
}

std::optional<TMarkerSpan> TMarkers::Around(std::int64_t ms, std::int64_t songLengthMs) const {
  if (FList.empty()) return std::nullopt;
  TMarkerSpan span{0, songLengthMs};
  for (const TMarker& m : FList) {
    if (m.Ms <= ms)
      span.Start = m.Ms;
    else {
      span.End = m.Ms;
      break;
    }
  }
  // With the last marker at 9000, a 9000 ms song and ms at 9000, nothing is left to span.
  if (span.End <= span.Start) return std::nullopt;
  return span;
}
