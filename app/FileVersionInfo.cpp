/*
 * Reads the descriptive strings out of a file's version block and cuts the file version into four
 * parts. GetInfo looks up the block, then its translation, then each string under that
 * translation's key, and SplitFileVersion works last from the FileVersion just read. A missing
 * block or translation marks all the fields as not available, while a single missing string marks
 * just its own field.
 */
#include "FileVersionInfo.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include "platform/system/version_block.h"

const QString kInfoNotAvailable = QStringLiteral("<info not available>");

namespace {

// Qt knows the program's path only once an application object exists; before that, the target of
// the /proc/self/exe link gives it.
QString ownExecutable() {
  if (QCoreApplication::instance()) return QCoreApplication::applicationFilePath();
  return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}

// The text before the first separator, removing it and the separator from rest;
// without a separator the part is empty and rest stays as it is.
QString takePart(QString& rest, QChar separator) {
  const qsizetype at = rest.indexOf(separator);
  if (at < 0) return QString();
  const QString part = rest.left(at);
  rest.remove(0, at + 1);
  return part;
}

}  // namespace

TFileVersionInfo::TFileVersionInfo() { GetInfo(ownExecutable()); }

// Every path through here sets all the fields, so an object reused for a second file keeps no text
// from the first.
void TFileVersionInfo::GetInfo(const QString& fileName) {
  const std::optional<VersionBlock> block = ReadVersionBlockFromFile(QFile::encodeName(fileName).toStdString());
  if (!block) {
    SetAllNotAvailable();
    return;
  }
  const std::optional<VersionTranslation> translation =
      QueryVersionTranslation(*block, "\\VarFileInfo\\Translation");
  if (!translation) {
    SetAllNotAvailable();
    return;
  }
  const std::string prefix = "\\StringFileInfo\\" + TranslationKey(*translation) + "\\";
  const auto query = [&](const char* name) {
    const std::optional<std::string> value = QueryVersionString(*block, prefix + name);
    return value ? QString::fromStdString(*value) : kInfoNotAvailable;
  };
  CompanyName = query("CompanyName");
  FileDescription = query("FileDescription");
  FileVersion = query("FileVersion");
  Internalname = query("InternalName");
  LegalCopyright = query("LegalCopyright");
  LegalTradeMarks = query("LegalTradeMarks");
  OriginalFilename = query("OriginalFilename");
  ProductName = query("ProductName");
  ProductVersion = query("ProductVersion");
  Comments = query("Comments");
  // Needs FileVersion filled in first. A version that was not found holds neither a dot nor a
  // comma, so its four parts read as not available too.
  SplitFileVersion();
}

void TFileVersionInfo::SetAllNotAvailable() {
  for (QString* property : {&CompanyName, &FileDescription, &FileVersion, &Internalname, &LegalCopyright,
                            &LegalTradeMarks, &OriginalFilename, &ProductName, &ProductVersion, &Comments,
                            &MajorVersion, &MinorVersion, &Release, &Build}) {
    *property = kInfoNotAvailable;
  }
}

// "1.2.1.301" and "3,0,1,7" give four parts; "1.2" gives 1, empty, empty, 2.
void TFileVersionInfo::SplitFileVersion() {
  // A default QChar is null, which stands for "no separator found" below. A dot wins over a comma:
  // "1,2.3" gives 1,2 as the major part and 3 as the build.
  QChar separator;
  if (FileVersion.contains('.')) {
    separator = '.';
  } else if (FileVersion.contains(',')) {
    separator = ',';
  }
  if (FileVersion.isEmpty() || separator.isNull()) {
    MajorVersion = MinorVersion = Release = Build = kInfoNotAvailable;
    return;
  }
  QString rest = FileVersion;
  MajorVersion = takePart(rest, separator);
  MinorVersion = takePart(rest, separator);
  Release = takePart(rest, separator);
  // Takes whatever is left, further separators included: "1.2.3.4.5" ends with a build of "4.5".
  Build = rest;
}
