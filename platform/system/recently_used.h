// The desktop's list of recently used files (freedesktop recently-used, the XBEL
// file $XDG_DATA_HOME/recently-used.xbel), read and written through GLib's bookmark
// file, which keeps every other program's entries and replaces the file atomically.
#pragma once

#include <QString>

namespace tonalift::system {

// The recently-used file the desktop reads.
QString recentlyUsedFile();
// Adds `path` (or marks it used again now) as opened by `application`, started
// with `exec` ("%u" for the file). False when the list could not be written.
bool addRecentlyUsed(const QString& path, const QString& application, const QString& exec);

}  // namespace tonalift::system
