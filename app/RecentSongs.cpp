/*
 * Keeps a list of distinct paths, newest first and at most kKept long, and converts it to and from
 * newline-separated text.
 */
#include "app/RecentSongs.h"

void TRecentSongs::Set(const QString& stored) {
  FList.clear();
  for (const QString& path : stored.split('\n', Qt::SkipEmptyParts))
    if (!FList.contains(path) && FList.size() < kKept) FList << path;
}

QString TRecentSongs::Stored() const { return FList.join('\n'); }

void TRecentSongs::Add(const QString& path) {
  FList.removeAll(path);
  FList.prepend(path);
  while (FList.size() > kKept) FList.removeLast();
}
