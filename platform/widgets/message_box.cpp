#include "platform/widgets/message_box.h"

#include <QCoreApplication>
#include <QFont>
#include <QMessageBox>
#include <QThread>

#include "platform/widgets/skin_style.h"

namespace {

// Read and written on the UI thread only.
MessageBoxHandler& installedHandler() {
  static MessageBoxHandler handler;
  return handler;
}

// The answer that changes nothing: OK for an OK box, No for a question.
MessageAnswer neutralAnswer(MessageButtons buttons) {
  return buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
}

QMessageBox::Icon toQtIcon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Information: return QMessageBox::Information;
    case MessageIcon::Warning: return QMessageBox::Warning;
    case MessageIcon::Error: return QMessageBox::Critical;
    case MessageIcon::Question: return QMessageBox::Question;
    case MessageIcon::None: break;
  }
  return QMessageBox::NoIcon;
}

bool onUiThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

}  // namespace

MessageAnswer ShowMessageBox(QWidget* owner, const QString& text, const QString& caption, MessageIcon icon,
                             MessageButtons buttons) {
  // A window from another thread would crash the program; such callers must queue
  // their message to the UI thread instead.
  if (!onUiThread()) return neutralAnswer(buttons);

  if (const MessageBoxHandler& handler = installedHandler()) {
    return handler(MessageRecord{text, caption, icon, buttons});
  }

  const QMessageBox::StandardButtons standard =
      buttons == MessageButtons::YesNo ? (QMessageBox::Yes | QMessageBox::No) : QMessageBox::Ok;
  QMessageBox box(toQtIcon(icon), caption, text, QMessageBox::NoButton, owner);
  QFont face(QStringLiteral("Arial"));  // the main window's face
  face.setPixelSize(12);
  box.setFont(face);
  ApplySkinStyle(&box);
  box.setStandardButtons(standard);  // made under the style, which shows them without icons
  const int pressed = box.exec();
  if (buttons == MessageButtons::Ok) return MessageAnswer::Ok;
  return pressed == QMessageBox::Yes ? MessageAnswer::Yes : MessageAnswer::No;
}

void SetMessageBoxHandler(MessageBoxHandler handler) { installedHandler() = std::move(handler); }
