/*
 * Names a key and shifts it by semitones, both on pitch classes 0 to 11; any other tonic counts as
 * no key.
 */
#include <array>
#include <string>

#include "platform/audio/analysis/key_detector.h"

namespace {

// Each key spelled as its usual key signature spells it (fewest accidentals).
constexpr std::array<const char*, 12> kMajorTonics = {"C",  "Db", "D",  "Eb", "E",  "F",
                                                      "F#", "G",  "Ab", "A",  "Bb", "B"};
// Entries 1 and 8 differ from the major table: C# minor takes four sharps, Db minor eight flats.
constexpr std::array<const char*, 12> kMinorTonics = {"C",  "C#", "D",  "Eb", "E",  "F",
                                                      "F#", "G",  "G#", "A",  "Bb", "B"};

}  // namespace

std::string KeyName(MusicalKey key) {
  if (key.tonic < 0 || key.tonic > 11) return "unknown";
  return std::string(key.minor ? kMinorTonics[key.tonic] : kMajorTonics[key.tonic]) +
         (key.minor ? " minor" : " major");
}

MusicalKey TransposeKey(MusicalKey key, int semitones) {
  if (key.tonic < 0 || key.tonic > 11) return key;
  // C++ remainders keep the sign, hence the added 12: C down one gives -1, then 11, B.
  key.tonic = ((key.tonic + semitones) % 12 + 12) % 12;
  return key;
}
