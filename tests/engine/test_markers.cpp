// The song's markers: order, next and previous from a position, the span around it.
#include <gtest/gtest.h>

#include "engine/Markers.h"

namespace {

TMarkers ThreeMarkers() {
  TMarkers markers;
  // Added out of order: the list is kept in time order.
  markers.Set({{"Chorus", 20000}, {"Verse", 5000}});
  markers.Add({"Bridge", 40000});
  return markers;
}

TEST(Markers, StayInTimeOrderAndKeepTheOrderOfEqualTimes) {
  TMarkers markers = ThreeMarkers();
  markers.Add({"Second verse", 5000});
  const std::vector<TMarker> expected{{"Verse", 5000}, {"Second verse", 5000}, {"Chorus", 20000}, {"Bridge", 40000}};
  EXPECT_EQ(markers.List(), expected);
}

TEST(Markers, NextAndPreviousFromAPosition) {
  const TMarkers markers = ThreeMarkers();
  struct Case {
    std::int64_t at;
    std::optional<std::int64_t> next, previous;
  };
  const Case cases[] = {
      {0, 5000, std::nullopt},
      {5000, 20000, std::nullopt},  // standing on a marker: next is the one after
      {5700, 20000, std::nullopt},  // just past it: previous skips it
      {5800, 20000, 5000},
      {20000, 40000, 5000},  // just jumped to a marker: previous goes one further back
      {45000, std::nullopt, 40000},
  };
  for (const Case& c : cases) {
    const auto next = markers.Next(c.at);
    const auto previous = markers.Previous(c.at);
    EXPECT_EQ(next ? std::optional(next->Ms) : std::nullopt, c.next) << c.at;
    EXPECT_EQ(previous ? std::optional(previous->Ms) : std::nullopt, c.previous) << c.at;
  }
}

TEST(Markers, SpanAroundAPositionEndsAtTheSongWhereNoMarkerIs) {
  const TMarkers markers = ThreeMarkers();
  struct Case {
    std::int64_t at, start, end;
  };
  const Case cases[] = {{1000, 0, 5000}, {5000, 5000, 20000}, {30000, 20000, 40000}, {50000, 40000, 60000}};
  for (const Case& c : cases) {
    const auto span = markers.Around(c.at, 60000);
    ASSERT_TRUE(span) << c.at;
    EXPECT_EQ(span->Start, c.start) << c.at;
    EXPECT_EQ(span->End, c.end) << c.at;
  }
  EXPECT_FALSE(TMarkers().Around(1000, 60000));
  EXPECT_FALSE(markers.Around(60000, 40000));  // at the last marker, which is the song's end
}

}  // namespace
