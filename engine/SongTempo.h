// The song's tempo in BPM, detected as after a load in the main window (the same span,
// flags and lowest tempo kept), for programs without the main window.
#pragma once

#include <QString>

// The detected BPM, or 100 (tempo steps then mean percent) when none was found.
float DetectSongBpm(const QString& path);
