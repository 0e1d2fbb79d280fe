// Arbitrary bytes as the settings store file: parsed as the text form, read through
// the accessor as the program reads its settings, and written back. A store that
// parses must survive a round trip and a write of a value unchanged otherwise.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

#include "app/SettingNames.h"
#include "platform/system/registry_accessor.h"
#include "platform/system/registry_document.h"

namespace {

const QString kProgramKey = QStringLiteral("HKEY_CURRENT_USER\\SOFTWARE\\Corvane\\Tonalift");

void Require(bool condition) {
  if (!condition) std::abort();
}

void CheckDocument(const QByteArray& bytes) {
  const std::optional<RegistryDocument> parsed = RegistryDocument::parse(bytes);
  if (!parsed) return;
  // What the program writes back must read as the same store.
  const QByteArray text = parsed->serialize();
  const std::optional<RegistryDocument> again = RegistryDocument::parse(text);
  Require(again.has_value());
  Require(again->serialize() == text);

  RegistryDocument changed = *parsed;
  RegistryValue value;
  value.name = QString::fromLatin1(setting_names::kSourcePath);
  value.text = QStringLiteral("/music/\"quoted\"\\ \r\n\t");
  changed.setValue(kProgramKey, value);
  const std::optional<RegistryDocument> written = RegistryDocument::parse(changed.serialize());
  Require(written.has_value());
  const RegistryKey* key = written->findKey(kProgramKey);
  Require(key && key->find(value.name) && key->find(value.name)->text == value.text);
}

// The accessor on a store file holding the bytes, reading each setting as the
// program does at start.
void ReadThroughAccessor(const QByteArray& bytes) {
  static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/tonalift-fuzz-settings-XXXXXX"));
  Require(folder.isValid());
  const QString store = folder.filePath(QStringLiteral("registry.reg"));
  {
    QFile file(store);
    Require(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    Require(file.write(bytes) == bytes.size());
  }
  RegistryAccessor accessor(store);
  accessor.SetRoot(RegistryRoot::CurrentUser);
  try {
    accessor.OpenKey(QStringLiteral("SOFTWARE\\Corvane\\Tonalift"), false);
    for (const char* name : setting_names::kAll) {
      if (!accessor.ValueExists(QString::fromLatin1(name))) continue;
      try {
        accessor.ReadString(QString::fromLatin1(name));
      } catch (const RegistryError&) {
        accessor.ReadInteger(QString::fromLatin1(name));
      }
    }
  } catch (const RegistryError&) {
  }
  // A damaged store was moved aside; start the next run from an empty folder.
  QDir dir(folder.path());
  for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden)) dir.remove(name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  CheckDocument(bytes);
  ReadThroughAccessor(bytes);
  return 0;
}
