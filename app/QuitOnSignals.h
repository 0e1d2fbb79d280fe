// The signals that would end the program at once (SIGTERM from a session manager or
// kill, SIGINT from Ctrl+C, SIGHUP when its terminal goes, and the others whose
// default is to end the process) end it as a quit does instead: the message loop
// ends and the windows are torn down in order, so the engine deletes its temporary
// file and the single-instance socket goes.
#pragma once

// Call once the application object exists. The exit code is then 128 plus the
// signal's number, as a shell reports a process ended by it.
void QuitOnTerminationSignals();

// That exit code once such a signal came, else 0. A signal that comes while the
// windows are being made, before the message loop runs, cannot end a loop: the
// caller then skips the loop.
int TerminationExitCode();
