// Keeps a null sink of the test audio server running. A sink that has fallen idle
// holds a new stream back for up to 2 s while it wakes; one kept playing starts new
// streams at once, and its monitor records silence in real time, so that a dropout
// shows up as a gap.
#pragma once

#include <QString>
#include <sys/types.h>

// Plays silence on `sink` (pacat from /dev/zero) and returns that player's process id
// (child_process::Reap ends it) once the server reports the sink running, or after
// `ms` milliseconds at the latest.
pid_t KeepSinkRunning(const QString& sink, int ms = 3000);
