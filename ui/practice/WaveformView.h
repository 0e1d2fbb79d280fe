// The waveform overview of the whole song: its peaks, the play position, the loop
// between A and B with a handle at each, and the markers. A click seeks, a drag marks
// A and B, a drag on a handle moves that mark, a double-click asks for the loop
// between the markers around it. Marks made here snap to the song's beats unless Alt
// or Shift is held. It only reports what the mouse asks for; the strip acts on it.
#pragma once

#include <QPixmap>
#include <QWidget>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/Markers.h"

class TSongPeaks;

namespace tonalift::practice {

// What the overview shows, read from the engine by the strip.
struct WaveformContent {
  const TSongPeaks* peaks = nullptr;
  std::int64_t peakFrames = 0;  // frames in the peaks when they were read: redraw when it moves
  std::int64_t lengthMs = 0;
  std::int64_t positionMs = 0;
  std::int64_t loopStartMs = -1, loopEndMs = -1;  // -1: not marked
  bool loopOn = false;
  bool loopRendered = false;  // what plays is the HQ loop rendered offline
  std::vector<TMarker> markers;
  std::vector<std::int64_t> beats;
};

// Where A's and B's times go along the bottom, from the boxes their texts need, the
// lines' x and the view's width: A's right of its line and B's left of its line; in a
// loop too narrow for both, outside its lines; near the song's ends kept inside the
// view, side by side.
std::pair<QRect, QRect> loopTimeBoxes(QRect aBox, QRect bBox, int xa, int xb, int width);

class WaveformView : public QWidget {
  Q_OBJECT
 public:
  explicit WaveformView(QWidget* parent);
  void setContent(WaveformContent content);

  // The song millisecond under x, and the x of a song millisecond.
  std::int64_t msAt(int x) const;
  int xOf(std::int64_t ms) const;

 signals:
  void seekClicked(std::int64_t ms);
  void loopMarked(std::int64_t a, std::int64_t b);
  void loopStartMoved(std::int64_t ms);
  void loopEndMoved(std::int64_t ms);
  void markerLoopAsked(std::int64_t ms);

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  enum class Drag { None, Pending, Marking, StartHandle, EndHandle };
  // The song millisecond under the mouse, on a beat unless Alt or Shift is held.
  std::int64_t markAt(const QMouseEvent* event) const;
  void drawPeaks();
  WaveformContent content_;
  QPixmap peaksPicture_;
  Drag drag_ = Drag::None;
  int pressX_ = 0;
  std::int64_t pressMs_ = 0;  // marking: where it began; a handle: the mark that stays
  std::int64_t dragMs_ = 0;   // where the mark being drawn or moved is now
};

}  // namespace tonalift::practice
