// Shows Tonalift's operating manual in a window of its own.
#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QTextBrowser>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tonalift Operating Manual"));

  QFile file(QStringLiteral(":/manual/manual.md"));
  // If the manual cannot be opened, the window still appears, with this one sentence as its whole
  // text.
  const QString text = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll())
                                                      : QStringLiteral("The manual could not be read.");
  QTextBrowser browser;
  browser.setWindowTitle(QStringLiteral(" Tonalift - Operating Manual"));
  // Web links in the manual open in the desktop's browser; otherwise QTextBrowser would try to
  // load them itself.
  browser.setOpenExternalLinks(true);
  browser.setMarkdown(text);
  browser.resize(720, 760);
  browser.show();
  return app.exec();
}
