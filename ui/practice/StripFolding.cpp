/*
 * Folds and unfolds the strip by changing the window's fixed height and the strip's visibility
 * together. Whether it is unfolded is read from the strip itself, with no flag beside it, and
 * changes go through setStripUnfolded(), which returns at once when there is nothing to change.
 */
#include "ui/practice/StripFolding.h"

#include <QScreen>
#include <algorithm>

#include "app/TL_Main.h"
#include "ui/practice/PracticeStrip.h"
#include "ui/practice/StripToggle.h"

namespace tonalift::practice {
namespace {

constexpr int kWindowWidth = 518;
constexpr int kWindowHeight = 150;

}  // namespace

void installPracticeStrip(TMainForm& form, const SkinBitmapList& skin) {
  form.Strip = new PracticeStrip(form, skin);
  form.Strip->setGeometry(0, kWindowHeight, kWindowWidth, PracticeStrip::kHeight);
  form.Strip->hide();
  form.Btn_Strip = new StripToggle(form.BodyMMPanel);
  form.Btn_Strip->setGeometry(482, 80, 18, 12);
  form.Btn_Strip->setToolTip("Practice strip: waveform, loop and markers  F2");
  QObject::connect(form.Btn_Strip, &StripToggle::clicked, &form, [&form] { toggleStrip(form); });
}

// isHidden() reports only the strip's own hiding, so an unfolded strip still counts as unfolded
// while the whole window is hidden.
bool stripUnfolded(const TMainForm& form) { return form.Strip && !form.Strip->isHidden(); }

void setStripUnfolded(TMainForm& form, bool unfolded) {
  if (!form.Strip || unfolded == stripUnfolded(form)) return;
  // Unfolded, the height is 150 + 140 = 290.
  form.setFixedSize(kWindowWidth, kWindowHeight + (unfolded ? PracticeStrip::kHeight : 0));
  form.Strip->setVisible(unfolded);
  form.Btn_Strip->setUnfolded(unfolded);
  // A window unfolded near the bottom of the screen moves up so that the strip is seen.
  const QScreen* display = form.screen();
  if (!unfolded || !display) return;
  const QRect area = display->availableGeometry();
  const QRect frame = form.frameGeometry();
  // QRect's bottom is its last row, hence the + 1: with the area's bottom at 1039 and a frame 320
  // high, the top goes to 720 and the last row to 1039. The max keeps the title bar on the screen
  // when the frame is taller than the area.
  if (frame.bottom() > area.bottom()) form.move(frame.left(), std::max(area.top(), area.bottom() + 1 - frame.height()));
}

void toggleStrip(TMainForm& form) { setStripUnfolded(form, !stripUnfolded(form)); }

void askMarker(TMainForm& form) {
  if (!form.FSongLoaded) return;
  // The name input lies in the strip, so the strip must be showing before the input can take the
  // focus.
  setStripUnfolded(form, true);
  form.Strip->askMarkerName();
}

}  // namespace tonalift::practice
