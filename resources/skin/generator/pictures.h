// Every picture the generator makes, one function each.
#pragma once

#include <QImage>
#include <QString>

#include "paint_kit.h"

namespace skin {

QImage topPanel();                         // index 0, 518 x 60
QImage bodyPanel(const QImage& top);       // index 1, 518 x 100, its top rows from `top`
// The top panel's rows 50 to 59 lie under (or over) the body panel's first ten rows:
// both pictures get the same pixels there, so the window looks the same whichever
// panel is in front.
void shareOverlap(QImage& top, const QImage& body);
QImage wideCaptionButton();                // index 2, 3 x 82 x 22
QImage stopButton();                       // index 4, 3 x 82 x 44
QImage upArrow();                          // index 5, 3 x 17 x 18
QImage downArrow();                        // index 6, 3 x 17 x 18
QImage sliderTrack();                      // index 7, 276 x 9
QImage sliderThumb();                      // index 8, 11 x 9
QImage displayFrame(const QImage& body);   // index 10, 80 x 26, on the body's face
QImage captionButton();                    // index 11, 3 x 82 x 22
QImage stripPanel();                       // index 12, 518 x 140, the practice strip
QImage frameImage(bool exit);              // minimise or exit, 18 x 18 with alpha
QImage listArrow(bool enabled);            // a drop-down list's arrow, 8 x 5 with alpha
QImage checkMark();                        // a checked box's tick, 9 x 9 with alpha

QImage aboutArtwork();                     // 386 x 136
QImage programIcon(int size);              // size x size with alpha
QString programIconSvg();                  // the same icon as SVG

}  // namespace skin
