// One copy of the program per user. A second start hands its parameters to the
// running copy and ends; the running copy's main window then takes the first song
// among them (TMainForm::HandleSecondInstance).
//
// Built on the system layer's start-up lock and local socket. The start-up step runs
// first in main, before the application object: a second copy ends before it has
// built anything. The first copy listens from then on; the messages are read on the
// UI thread once the application object exists and its event loop runs.
#pragma once

#include <QString>
#include <functional>

namespace InstanceManager {

// The text of the last message received: every parameter of the second copy
// followed by CR LF.
extern QString ReceivedParams;

// Called after each message; unassigned until the main window assigns its
// HandleSecondInstance during its creation, so a message that arrives before is
// stored and not acted upon.
extern std::function<void()> OnSecondInstance;

// The start-up step of every copy. Returns in the first copy (and in a second copy
// whose message the first copy did not take: it runs as an ordinary copy beside it).
// Otherwise ends the process: with exit code 0 once the parameters were handed over,
// when there were none, or when a copy still starting held the lock for 5 s; with a
// message naming the error and that error's code when the start fails.
void Startup(int& argc, char** argv);

// Stops listening and clears the texts; runs by itself at process end.
void Shutdown();

}  // namespace InstanceManager
