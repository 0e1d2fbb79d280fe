// Renders the main window's skin laid out as the main window places it, to look at.
#pragma once

#include <QImage>

// The main window at rest with the body panel in front (top), and with the top panel in
// front, Play under the mouse, Stop held down and an arrow under the mouse (bottom),
// each 518 x 150, stacked and scaled by `zoom`.
QImage RenderMainWindowPreview(int zoom);
