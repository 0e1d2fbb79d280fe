// The last ten songs loaded, most recent first, each once: the LOAD button's context
// menu offers them. Held in memory and kept in the settings store as one string value.
#pragma once

#include <QString>
#include <QStringList>

class TRecentSongs {
 public:
  static constexpr int kKept = 10;
  const QStringList& List() const { return FList; }
  // The stored value: the paths, one a line, most recent first.
  void Set(const QString& stored);
  QString Stored() const;
  // `path` to the front (moved there when it was in the list), the eleventh dropped.
  void Add(const QString& path);

 private:
  QStringList FList;
};
