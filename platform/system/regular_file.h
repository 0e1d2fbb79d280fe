// Opening outside input (songs, the settings store, version blocks) only when it is
// a regular file. An ordinary open of a FIFO waits until a writer comes, and a device
// can read without end; the open here never waits and refuses anything but a regular
// file.
//
// Plain POSIX, no Qt: the audio layer and the version block reader use it too.
#pragma once

#include <string>

// Opens `path` read-only (close-on-exec, never as a controlling terminal) when it
// names a regular file, following links. Returns the descriptor, in blocking mode, or
// -1 with errno set: as open(2) sets it, EISDIR for a folder, ENXIO for anything else
// that is not a regular file (as open(2) itself answers for a socket).
int OpenRegularFile(const char* path);

// The system's text for `error`, except that ENXIO says "Not a regular file".
std::string OpenErrorText(int error);
