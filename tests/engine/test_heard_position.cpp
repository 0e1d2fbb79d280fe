// The HQ position as heard, from the output's notes: between two notes it runs on
// with the output, across a loop's wrap it holds until the wrap is heard, a jump
// takes effect at once, new instances go on behind what the device still plays, and
// output taken back before it was played is passed over.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/HeardPosition.h"

namespace {

struct HeardCase {
  std::int64_t queued, heard;
};

}  // namespace

TEST(HeardPosition, FollowsTheOutputBehindWhatIsQueued) {
  THeardPosition position;
  position.Jump(1000);
  position.Note(512, 1512);
  position.Note(512, 2024);
  EXPECT_EQ(position.NextSongFrame(), 2024);
  // Nothing queued: the next frame; part of a block: within it; more than was made
  // since the jump: the jump's frame.
  for (const HeardCase c : std::vector<HeardCase>{{0, 2024}, {256, 1768}, {512, 1512}, {1024, 1000}, {5000, 1000}})
    EXPECT_EQ(position.HeardSongFrame(c.queued), c.heard) << c.queued << " queued";
}

TEST(HeardPosition, HoldsAcrossAWrapUntilItIsHeard) {
  THeardPosition position;
  position.Jump(0);
  position.Note(512, 512);
  position.Note(512, 100);  // the loop wrapped within this block
  EXPECT_EQ(position.HeardSongFrame(256), 512);
  EXPECT_EQ(position.HeardSongFrame(0), 100);
}

TEST(HeardPosition, AJumpIsAtOnceAndNewInstancesGoOnBehindTheQueue) {
  THeardPosition jumped;
  jumped.Jump(0);
  jumped.Note(512, 512);
  jumped.Jump(5000);
  EXPECT_EQ(jumped.HeardSongFrame(256), 5000);

  THeardPosition primed;
  primed.Jump(0);
  primed.Note(512, 512);
  primed.GoOn(600);  // new instances start a little ahead of what was heard
  primed.Note(512, 1112);
  EXPECT_EQ(primed.HeardSongFrame(768), 256);  // still the old instances' output
  EXPECT_EQ(primed.HeardSongFrame(512), 600);
  EXPECT_EQ(primed.HeardSongFrame(256), 856);
}

// Output taken back before the device played it is never heard: the output goes on
// from the song frame it began with, and what the device still plays before it is
// looked up as before.
TEST(HeardPosition, OutputTakenBackIsPassedOver) {
  THeardPosition position;
  position.Jump(0);
  for (int block = 1; block <= 4; ++block) position.Note(512, 512 * block);
  position.TakeBack(1000);  // the last 1000 frames made, from song frame 1048 on
  EXPECT_EQ(position.NextSongFrame(), 1048);
  position.GoOn(1048);  // the real-time path primed there
  position.Note(512, 1560);
  for (const HeardCase c : std::vector<HeardCase>{{0, 1560}, {256, 1304}, {512, 1048}, {768, 792}, {1000, 560}})
    EXPECT_EQ(position.HeardSongFrame(c.queued), c.heard) << c.queued << " queued";
}
