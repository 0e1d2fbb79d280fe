// Draws every picture of the skin, the about artwork and the program icon into the
// resources folder given as the only argument.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <cstdio>

#include "pictures.h"

int main(int argc, char** argv) {
  // Qt needs a QGuiApplication before fonts can be used, and the panels draw text.
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <resources folder>\n", argv[0]);
    return 2;
  }
  const QDir root(QString::fromLocal8Bit(argv[1]));
  // QImage::save does not create folders, so they must exist before the first picture is written.
  // mkpath also succeeds when a folder is already there.
  for (const char* folder : {"skin", "about", "icons"}) root.mkpath(QString::fromLatin1(folder));
  auto at = [&](const QString& name) { return root.filePath(name); };
  using namespace skin;

  QImage top = topPanel();
  // The order matters: bodyPanel takes rows 50 to 53 from the finished top panel, then
  // shareOverlap copies the body's first ten rows back over rows 50 to 59. The top panel can be
  // saved only after both steps.
  const QImage body = bodyPanel(top);
  shareOverlap(top, body);
  // Keyed pictures are blended at their edges over the face colour they sit on.
  const QColor ground = faceAt(50, 100);
  saveOpaque(top, at("skin/0.png"));
  saveOpaque(body, at("skin/1.png"));
  saveKeyed(wideCaptionButton(), KeyAqua, ground, at("skin/2.png"));
  saveKeyed(stopButton(), KeyAqua, ground, at("skin/4.png"));
  saveKeyed(upArrow(), KeyWhite, ground, at("skin/5.png"));
  saveKeyed(downArrow(), KeyWhite, ground, at("skin/6.png"));
  saveKeyed(sliderTrack(), KeyAqua, faceAt(30, 100), at("skin/7.png"));
  // The thumb's edges blend into a near-black between the two groove colours of sliderTrack, since
  // it runs over the slot and not over the bare face.
  saveKeyed(sliderThumb(), KeyAqua, QColor(0x0a, 0x0a, 0x0c), at("skin/8.png"));
  saveOpaque(displayFrame(body), at("skin/10.png"));
  saveKeyed(captionButton(), KeyAqua, ground, at("skin/11.png"));
  saveOpaque(stripPanel(), at("skin/12.png"));
  saveWithAlpha(frameImage(false), at("skin/minimize.png"));
  saveWithAlpha(frameImage(true), at("skin/exit.png"));
  saveWithAlpha(listArrow(true), at("skin/list-arrow.png"));
  saveWithAlpha(listArrow(false), at("skin/list-arrow-disabled.png"));
  saveWithAlpha(checkMark(), at("skin/check.png"));

  saveOpaque(aboutArtwork(), at("about/artwork.png"));
  for (int size : {48, 128, 256}) {
    saveWithAlpha(programIcon(size), at(QStringLiteral("icons/tonalift-%1.png").arg(size)));
  }
  QFile svg(at("icons/tonalift.svg"));
  // By now the PNG files have been written; a failed open gives exit code 1, a wrong argument
  // count gives 2.
  if (!svg.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 1;
  svg.write(programIconSvg().toUtf8());
  return 0;
}
