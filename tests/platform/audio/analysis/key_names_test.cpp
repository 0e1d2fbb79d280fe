/*
 * Checks how a tonic, counted in semitones up from C = 0, and a minor flag become a name, and how
 * transposing wraps the tonic into 0 to 11.
 */
#include <gtest/gtest.h>

#include "platform/audio/analysis/key_detector.h"

TEST(KeyNames, NamesEachKeyAsItsSignatureSpellsIt) {
  EXPECT_EQ(KeyName({9, true}), "A minor");
  EXPECT_EQ(KeyName({0, false}), "C major");
  EXPECT_EQ(KeyName({6, false}), "F# major");
  EXPECT_EQ(KeyName({10, false}), "Bb major");
  EXPECT_EQ(KeyName({1, true}), "C# minor");
  EXPECT_EQ(KeyName({8, false}), "Ab major");
  EXPECT_EQ(KeyName({3, true}), "Eb minor");
  EXPECT_EQ(KeyName(MusicalKey{}), "unknown");
}

TEST(KeyNames, TransposesWithinTheOctaveKeepingTheMode) {
  EXPECT_EQ(KeyName(TransposeKey({9, true}, 3)), "C minor");
  EXPECT_EQ(KeyName(TransposeKey({9, true}, -12)), "A minor");
  EXPECT_EQ(KeyName(TransposeKey({0, false}, -1)), "B major");
  EXPECT_EQ(KeyName(TransposeKey({11, false}, 13)), "C major");
  // 2 - 26 = -24, so the tonic wraps to 0 from more than one octave below.
  EXPECT_EQ(KeyName(TransposeKey({2, true}, -26)), "C minor");
  EXPECT_EQ(TransposeKey(MusicalKey{}, 5).tonic, -1);
}
