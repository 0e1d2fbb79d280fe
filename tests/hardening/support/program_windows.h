// The main window and the engine, created once for a whole test program in the
// program's order and kept, as the program keeps them for its whole run, on a null
// sink of the test audio server that belongs to this process. Message boxes are
// recorded and answered OK.
#pragma once

#include <QString>
#include <vector>

#include "platform/widgets/message_box.h"

class PrivateSink;

namespace hardening {

// Creates the application, the sink and the windows on first use; false without a
// test audio server (PULSE_SERVER unset). With a device description the engine
// plays on that device instead of a sink of its own.
bool EnsureProgram(const QString& device = {});
// This process's sink (its name records through "<name>.monitor"); only when
// EnsureProgram made one.
PrivateSink& Sink();
// Message boxes shown since the last ClearMessages().
std::vector<MessageRecord>& Messages();
void ClearMessages();
// A folder for this test program's files, removed at its end.
QString Folder();

}  // namespace hardening
