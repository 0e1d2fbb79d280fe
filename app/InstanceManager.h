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
// HandleSecondInstance during its creation. A message that arrives before waits,
// unanswered, until it is assigned.
extern std::function<void()> OnSecondInstance;

// How long a second copy waits in all for the running copy to take its parameters.
constexpr int kAnswerWaitMs = 30000;

// The start-up step of every copy. Returns in the first copy; a second copy never
// runs beside it. Otherwise ends the process: with exit code 0 once the parameters
// were handed over, or when there were none; with exit code 1 and a message naming
// them when the running copy refused them or did not answer within `answerWaitMs`;
// with a message naming the error and that error's code when the start fails.
void Startup(int& argc, char** argv, int answerWaitMs = kAnswerWaitMs);

// Stops listening and clears the texts; runs by itself at process end.
void Shutdown();

}  // namespace InstanceManager
