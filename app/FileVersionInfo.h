// The version-information component: the strings of a file's version block and the
// four parts of its file version. Missing information reads "<info not available>".
#pragma once

#include <QString>

extern const QString kInfoNotAvailable;

class TFileVersionInfo {
 public:
  // Reads the program's own version block.
  TFileVersionInfo();

  void GetInfo(const QString& fileName);

  QString CompanyName;
  QString FileDescription;
  QString FileVersion;
  QString Internalname;
  QString LegalCopyright;
  QString LegalTradeMarks;
  QString OriginalFilename;
  QString ProductName;
  QString ProductVersion;
  QString Comments;
  QString MajorVersion;
  QString MinorVersion;
  QString Release;
  QString Build;

 private:
  void SetAllNotAvailable();
  void SplitFileVersion();
};
