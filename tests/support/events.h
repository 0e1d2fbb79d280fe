// Letting the program's event loop run while a test waits (needs a QCoreApplication).
#pragma once

#include <functional>

// Runs pending events for `ms` milliseconds.
void RunEvents(int ms);
// Runs pending events until `done` holds or `ms` milliseconds pass; returns `done()`.
bool RunEventsUntil(const std::function<bool()>& done, int ms);
