// A song's identity by its audio, so that a song moved, renamed or retagged is still
// recognised: a hash of its first decoded seconds, its format and its length.
#pragma once

#include <QString>

// The fingerprint of `file` as 40 hex digits; empty when it cannot be decoded.
QString SongFingerprint(const QString& file);
