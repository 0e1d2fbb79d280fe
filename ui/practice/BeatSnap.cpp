/*
 * Finds the beats on either side of a time by binary search and returns the nearer one, or the
 * time itself when even that beat is too far off.
 */
#include "ui/practice/BeatSnap.h"

#include <algorithm>
#include <cstdlib>

namespace {

std::int64_t MedianInterval(const std::vector<std::int64_t>& beats) {
  std::vector<std::int64_t> intervals;
  for (std::size_t i = 1; i < beats.size(); ++i) intervals.push_back(beats[i] - beats[i - 1]);
  std::nth_element(intervals.begin(), intervals.begin() + intervals.size() / 2, intervals.end());
  return intervals[intervals.size() / 2];
}

}  // namespace

std::int64_t SnapToBeat(std::int64_t ms, const std::vector<std::int64_t>& beats) {
  // One beat gives no interval to measure, so MedianInterval is never called with an empty list.
  if (beats.size() < 2) return ms;
  const auto after = std::lower_bound(beats.begin(), beats.end(), ms);
  std::int64_t nearest = after == beats.end() ? beats.back() : *after;
  // With beats 0, 500, 1000 and ms 620, `after` is 1000; 120 is less than 380, so 500 is nearest,
  // and 120 is within 250. A tie keeps the later beat.
  if (after != beats.begin() && (after == beats.end() || ms - *(after - 1) < *after - ms)) nearest = *(after - 1);
  return std::abs(nearest - ms) <= MedianInterval(beats) / 2 ? nearest : ms;
}
