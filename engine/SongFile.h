// Which files the program takes for songs, in one place for every way a song comes in:
// the command line, the hand-over from a second start, a drop on the main window and
// a name typed into the LOAD dialog.
#pragma once

#include <QString>

// Whether `path` names a song by its extension: ".mp3" or ".wav", in any letter case.
bool IsSongFile(const QString& path);
