/*
 * Draws the song overview from a WaveformContent snapshot and turns mouse gestures into signals.
 * The peaks are drawn ahead into a pixmap that a paint only copies, with the loop, markers,
 * captions and position drawn around it. A press picks a Drag state, moves update dragMs_ for the
 * preview, and the release emits the outcome. Nothing here edits the loop or position: they change
 * when the next setContent() brings them.
 */
#include "ui/practice/WaveformView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <tuple>

#include "engine/SongPeaks.h"
#include "ui/main/PositionText.h"
#include "ui/practice/BeatSnap.h"
#include "ui/practice/StripColours.h"

namespace tonalift::practice {
namespace {

constexpr int kDragStartPixels = 3;
constexpr int kHandleReach = 5;
constexpr int kHandleSize = 6;

}  // namespace

WaveformView::WaveformView(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TranslucentBackground);
  setCursor(Qt::PointingHandCursor);
}

void WaveformView::setContent(WaveformContent content) {
  // Compared before the move below empties content. Of the content, only these fields shape the
  // peaks picture, so a new position or loop reuses it. The peaks pointer is kept and read again
  // on a resize, so it must stay valid until it is replaced.
  const bool peaksMoved = content.peaks != content_.peaks || content.peakFrames != content_.peakFrames ||
                          content.lengthMs != content_.lengthMs;
  content_ = std::move(content);
  if (peaksMoved) drawPeaks();
  update();
}

std::int64_t WaveformView::msAt(int x) const {
  if (width() <= 1 || content_.lengthMs <= 0) return 0;
  // The last column stands for lengthMs itself: at width 101 and 200000 ms, x 50 gives 100000 and
  // x 100 gives 200000. The 64-bit type keeps the product from overflowing.
  const std::int64_t clamped = std::clamp(x, 0, width() - 1);
  return clamped * content_.lengthMs / (width() - 1);
}

int WaveformView::xOf(std::int64_t ms) const {
  if (content_.lengthMs <= 0) return 0;
  return int(std::clamp<std::int64_t>(ms, 0, content_.lengthMs) * (width() - 1) / content_.lengthMs);
}

void WaveformView::resizeEvent(QResizeEvent*) { drawPeaks(); }

// One vertical line per pixel column, as high as the loudest sample under it.
void WaveformView::drawPeaks() {
  peaksPicture_ = QPixmap(size() * devicePixelRatioF());
  peaksPicture_.setDevicePixelRatio(devicePixelRatioF());
  peaksPicture_.fill(Qt::transparent);
  if (!content_.peaks || content_.lengthMs <= 0) return;
  QPainter p(&peaksPicture_);
  p.setPen(colours::Legend);
  const int middle = height() / 2, reach = height() / 2 - 2;
  for (int x = 0; x < width(); ++x) {
    const float peak = content_.peaks->PeakBetween(msAt(x), msAt(x + 1));
    // At height 60 reach is 28: a peak of 0.5 gives 14 pixels each way, and 0.01 rounds to 0 but
    // is raised to 1, so quiet sound still differs from silence.
    const int h = std::max(peak > 0.0f ? 1 : 0, int(std::min(peak, 1.0f) * reach + 0.5f));
    if (h > 0) p.drawLine(x, middle - h, x, middle + h);
  }
}

std::pair<QRect, QRect> loopTimeBoxes(QRect aBox, QRect bBox, int xa, int xb, int width) {
  aBox.moveLeft(xa + 2);
  bBox.moveRight(xb - 2);
  // With 40-pixel boxes and lines at 100 and 300, A's box spans 102 to 141 and B's 259 to 298, so
  // both fit inside. With B's line at 150 they would overlap, so they go outside.
  if (aBox.right() + 2 < bBox.left()) return {aBox, bBox};
  aBox.moveRight(xa - 2);
  bBox.moveLeft(xb + 2);
  // Lines at 10 and 30 would put A's box at -31 to 8; it shifts to 0 to 39 and pushes the left of
  // B's from 32 to 42. The right edge mirrors this.
  if (aBox.left() < 0) {
    aBox.moveLeft(0);
    bBox.moveLeft(std::max(bBox.left(), aBox.right() + 3));
  }
  if (bBox.right() >= width) {
    bBox.moveRight(width - 1);
    aBox.moveRight(std::min(aBox.right(), bBox.left() - 3));
  }
  return {aBox, bBox};
}

void WaveformView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const bool previewing = drag_ == Drag::Marking || drag_ == Drag::StartHandle || drag_ == Drag::EndHandle;
  // During a drag pressMs_ is the fixed end, and sorting lets the mouse cross it. A Pending press
  // still shows the stored loop.
  const std::int64_t a = previewing ? std::min(pressMs_, dragMs_) : content_.loopStartMs;
  const std::int64_t b = previewing ? std::max(pressMs_, dragMs_) : content_.loopEndMs;
  if (a >= 0 && b > a) {
    QColor fill = content_.loopOn ? colours::Amber : colours::Legend;
    fill.setAlpha(content_.loopOn ? 60 : 40);
    p.fillRect(QRect(QPoint(xOf(a), 0), QPoint(xOf(b), height() - 1)), fill);
  }
  p.drawPixmap(0, 0, peaksPicture_);

  p.setFont([] {
    QFont font("Arial");
    font.setPixelSize(9);
    return font;
  }());
  for (const TMarker& marker : content_.markers) {
    const int x = xOf(marker.Ms);
    p.setPen(colours::Marker);
    p.drawLine(x, 0, x, height() - 1);
    p.drawText(QRect(x + 2, 1, 90, 11), Qt::AlignLeft | Qt::AlignTop, QString::fromStdString(marker.Name));
  }

  // The box a time needs, along the bottom.
  const auto timeBox = [&](std::int64_t ms) {
    QRect box = p.fontMetrics().boundingRect(FormatSongPosition(ms)).adjusted(-2, 0, 2, 0);
    box.moveTop(height() - box.height() - 1);
    return box;
  };
  const auto drawCaption = [&](const QRect& box, const QString& text) {
    p.fillRect(box, QColor(0, 0, 0, 170));
    p.setPen(colours::Amber);
    p.drawText(box, Qt::AlignCenter, text);
  };
  QRect aBox = timeBox(a), bBox = timeBox(b);
  if (b > a)
    std::tie(aBox, bBox) = loopTimeBoxes(aBox, bBox, xOf(a), xOf(b), width());
  else
    aBox.moveLeft(xOf(a) + 2);
  // The rendered loop's caption goes between the two times, clear of the markers' names
  // along the top; a loop too narrow for that gets it across the middle, from A.
  if (content_.loopRendered && !previewing && a >= 0 && b > a) {
    const QString text = QStringLiteral("RENDERED");
    QRect box = p.fontMetrics().boundingRect(text).adjusted(-2, 0, 2, 0);
    if (bBox.left() - aBox.right() - 1 >= box.width() + 4) {
      box.moveCenter(QPoint((aBox.right() + bBox.left()) / 2, aBox.center().y()));
    } else {
      box.moveLeft(std::min(xOf(a) + 2, width() - box.width()));
      box.moveTop((height() - box.height()) / 2);
    }
    drawCaption(box, text);
  }
  if (a >= 0) drawCaption(aBox, FormatSongPosition(a));
  if (b > a) drawCaption(bBox, FormatSongPosition(b));

  p.setRenderHint(QPainter::Antialiasing);
  for (std::int64_t mark : {a, b}) {
    if (mark < 0) continue;
    const int x = xOf(mark);
    p.setPen(QPen(colours::Amber, 1));
    // The half pixel centres the line on its column; with antialiasing on, it would otherwise
    // smear over two.
    p.drawLine(QPointF(x + 0.5, 0), QPointF(x + 0.5, height()));
    QPainterPath handle;
    handle.moveTo(x + 0.5 - kHandleSize, 0);
    handle.lineTo(x + 0.5 + kHandleSize, 0);
    handle.lineTo(x + 0.5, kHandleSize + 2);
    handle.closeSubpath();
    p.fillPath(handle, colours::Amber);
  }
  const int x = xOf(content_.positionMs);
  p.setPen(QPen(colours::Position, 1));
  p.drawLine(QPointF(x + 0.5, 0), QPointF(x + 0.5, height()));
}

std::int64_t WaveformView::markAt(const QMouseEvent* event) const {
  const std::int64_t ms = msAt(event->position().toPoint().x());
  if (event->modifiers() & (Qt::AltModifier | Qt::ShiftModifier)) return ms;
  return SnapToBeat(ms, content_.beats);
}

void WaveformView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || content_.lengthMs <= 0) return;
  pressX_ = event->position().toPoint().x();
  const bool marked = content_.loopStartMs >= 0 && content_.loopEndMs > content_.loopStartMs;
  // A handle is grabbed by its line: the other mark stays fixed while it moves.
  if (marked && std::abs(pressX_ - xOf(content_.loopStartMs)) <= kHandleReach) {
    // A's line is tested first, so where both are within reach A moves: with lines at 100 and 104,
    // a press at 104 takes A.
    drag_ = Drag::StartHandle;
    pressMs_ = content_.loopEndMs;
  } else if (marked && std::abs(pressX_ - xOf(content_.loopEndMs)) <= kHandleReach) {
    drag_ = Drag::EndHandle;
    pressMs_ = content_.loopStartMs;
  } else {
    drag_ = Drag::Pending;
    pressMs_ = markAt(event);
  }
  // A handle starts from its own mark, not from the mouse, so a press a few pixels off the line
  // does not shift the preview.
  dragMs_ = drag_ == Drag::StartHandle ? content_.loopStartMs : drag_ == Drag::EndHandle ? content_.loopEndMs : pressMs_;
}

void WaveformView::mouseMoveEvent(QMouseEvent* event) {
  if (drag_ == Drag::None) return;
  if (drag_ == Drag::Pending && std::abs(event->position().toPoint().x() - pressX_) < kDragStartPixels) return;
  if (drag_ == Drag::Pending) drag_ = Drag::Marking;
  dragMs_ = markAt(event);
  update();
}

void WaveformView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || drag_ == Drag::None) return;
  const Drag drag = drag_;
  // Cleared before any signal goes out, so a slot that repaints the view gets the stored loop, not
  // the preview.
  drag_ = Drag::None;
  if (drag == Drag::Pending) {
    emit seekClicked(msAt(event->position().toPoint().x()));
  } else if (drag != Drag::Marking && std::abs(event->position().toPoint().x() - pressX_) < kDragStartPixels) {
    // A handle pressed and let go where it was stays where it was.
  } else {
    dragMs_ = markAt(event);
    if (drag == Drag::Marking && dragMs_ != pressMs_) emit loopMarked(std::min(pressMs_, dragMs_), std::max(pressMs_, dragMs_));
    // Unlike a new marking, a moved handle is reported unsorted, so it may lie past the other
    // mark.
    if (drag == Drag::StartHandle) emit loopStartMoved(dragMs_);
    if (drag == Drag::EndHandle) emit loopEndMoved(dragMs_);
  }
  update();
}

// The first click has already sent its seek. This override does not pass the second press on to
// mousePressEvent(), as QWidget's own would, so drag_ stays None and the second release does
// nothing.
void WaveformView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && !content_.markers.empty())
    emit markerLoopAsked(msAt(event->position().toPoint().x()));
}

}  // namespace tonalift::practice
