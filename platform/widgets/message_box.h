// The one way the program shows a message box. Tests install a handler that
// records each box and answers it, so no window blocks a test.
#pragma once

#include <QString>
#include <functional>

class QWidget;

enum class MessageIcon { None, Information, Warning, Error, Question };
enum class MessageButtons { Ok, YesNo };
enum class MessageAnswer { Ok, Yes, No };

struct MessageRecord {
  QString text;
  QString caption;
  MessageIcon icon;
  MessageButtons buttons;
};

// Shows a modal box on the UI thread and returns the button pressed. Calls from other
// threads are refused without a window and answer Ok for an OK box, No for a Yes/No
// box (they must queue their message to the UI thread).
MessageAnswer ShowMessageBox(QWidget* owner, const QString& text, const QString& caption,
                             MessageIcon icon = MessageIcon::None, MessageButtons buttons = MessageButtons::Ok);

// While a handler is installed, boxes are passed to it instead of being shown. Set it
// on the UI thread; an empty handler shows real boxes again.
using MessageBoxHandler = std::function<MessageAnswer(const MessageRecord&)>;
void SetMessageBoxHandler(MessageBoxHandler handler);
