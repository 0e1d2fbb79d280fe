// The settings store's contents: keys below registry roots, each holding named
// string and 32-bit integer values, and their readable text form.
//
// Text form (one item a line, UTF-8):
//   Tonalift Registry Version 1
//   ; a comment
//   [HKEY_CURRENT_USER\SOFTWARE\Corvane\Tonalift]
//   "SourcePath"="/home/me/Music"
//   "DiracLambda"=dword:00000003
// Names and strings are quoted; inside quotes \\ \" \n \r \t are the escapes.
// Key paths and value names compare without regard to letter case.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

struct RegistryValue {
  enum class Type { String, Integer };
  QString name;
  Type type = Type::String;
  QString text;             // for String
  std::int32_t number = 0;  // for Integer
};

// A key and its values in the order they were first set; looked up by name through
// an index, so that reading or parsing a store of many values stays linear.
class RegistryKey {
 public:
  explicit RegistryKey(const QString& path) : path_(path) {}
  // The full path with its root, e.g. "HKEY_CURRENT_USER\SOFTWARE\Corvane".
  const QString& path() const { return path_; }
  const std::vector<RegistryValue>& values() const { return values_; }

  const RegistryValue* find(const QString& name) const;
  // Sets a value, replacing one of the same name whatever its type.
  void set(const RegistryValue& value);

 private:
  QString path_;
  std::vector<RegistryValue> values_;
  std::unordered_map<QString, std::size_t> index_;  // case-folded name -> position in values_
};

class RegistryDocument {
 public:
  // The key with this full path, or nullptr.
  const RegistryKey* findKey(const QString& path) const;
  // True when the key is present itself or as the parent of a present key.
  bool keyExists(const QString& path) const;
  // Returns the key, adding it first when it is missing.
  RegistryKey& addKey(const QString& path);

  // Sets a value, replacing one of the same name whatever its type.
  void setValue(const QString& keyPath, const RegistryValue& value);

  QByteArray serialize() const;
  // Parses the text form; nullopt for anything that is not exactly that form.
  static std::optional<RegistryDocument> parse(const QByteArray& text);

  const std::vector<RegistryKey>& keys() const { return keys_; }

 private:
  std::vector<RegistryKey> keys_;
  std::unordered_map<QString, std::size_t> index_;  // case-folded path -> position in keys_
};

// Splits a key path at its backslashes, dropping one leading and trailing
// backslash. Returns nullopt when a part is empty or holds a control character.
std::optional<QStringList> SplitKeyPath(const QString& path);

// The header line of the text form.
extern const char kRegistryHeader[];
