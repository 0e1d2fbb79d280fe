// Starts a program without waiting for it, reporting failures as the shell's
// "open" results: above 32 success, 0 out of resources, 2 not found, 5 access
// denied, 8 out of memory, 11 not a program, 31 anything else.
#pragma once

#include <QString>

constexpr int kShellStarted = 33;
constexpr int kShellOutOfResources = 0;
constexpr int kShellFileNotFound = 2;
constexpr int kShellAccessDenied = 5;
constexpr int kShellOutOfMemory = 8;
constexpr int kShellBadFormat = 11;
constexpr int kShellOtherError = 31;

// The shell result for a failure given as an errno value.
int ShellResultForError(int error);

// Starts the program at path (no arguments, in a session of its own, with only the
// standard streams inherited). The child is reaped when it ends; it is not watched.
int LaunchProgram(const QString& path);
