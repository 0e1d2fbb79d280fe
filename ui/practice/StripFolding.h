// Unfolding the practice strip under the main window and folding it away. Folded, the
// window is its 518 x 150 self; unfolded, it grows by the strip's height and stays one
// window, so that it moves, snaps to the screen edges and minimises as one.
#pragma once

class TMainForm;
class SkinBitmapList;

namespace tonalift::practice {

// Creates the folded strip and the window's toggle for it. Called while the window
// builds its controls.
void installPracticeStrip(TMainForm& form, const SkinBitmapList& skin);
bool stripUnfolded(const TMainForm& form);
void setStripUnfolded(TMainForm& form, bool unfolded);
void toggleStrip(TMainForm& form);
// Unfolds the strip and asks for the name of a marker at the song's position.
void askMarker(TMainForm& form);

}  // namespace tonalift::practice
