// The practice strip's actions, for its buttons, the waveform and the keys alike. UI
// thread only; each does nothing while no song is loaded.
#pragma once

#include <QString>
#include <cstdint>

class TMainForm;

namespace tonalift::practice {

// Marks A and B at once (in either order) and keeps the loop's on or off; a song
// looping outside the new marks moves to A.
void markLoop(TMainForm& form, std::int64_t a, std::int64_t b);
// Moves one mark, keeping the other; a mark moved past the other one swaps them.
void moveLoopStart(TMainForm& form, std::int64_t ms);
void moveLoopEnd(TMainForm& form, std::int64_t ms);

// The name offered for the next marker: "Marker N", N one more than the markers there.
QString nextMarkerName();
// Adds a marker at `ms` (an empty name takes the offered one).
void addMarker(TMainForm& form, const QString& name, std::int64_t ms);
// Moves to the next or previous marker, as a seek there does.
void nextMarker(TMainForm& form);
void previousMarker(TMainForm& form);
// Loops between the markers around `ms` (the song's start or end where there is no
// marker on that side) and turns the loop on; false when there are no markers.
bool loopBetweenMarkers(TMainForm& form, std::int64_t ms);
// The same around where the song is now, for the key.
void loopBetweenMarkersHere(TMainForm& form);

}  // namespace tonalift::practice
