// The settings store component: typed values below a key of a registry root.
#pragma once

#include <QString>
#include <functional>
#include <memory>

// A forward declaration is enough for the unique_ptr member and keeps the system layer's header
// away from the users of this one.
class RegistryAccessor;

enum class HKeys {
  kHKEY_CLASSES_ROOT,
  kHKEY_CURRENT_USER,
  kHKEY_LOCAL_MACHINE,
  kHKEY_USERS,
  kHKEY_CURRENT_CONFIG,
  kHKEY_DYN_DATA,
};

class TMyRegistry {
 public:
  // Sender, IsBox (the error deserves a message box), EMessage.
  using TMyRegistryError = std::function<void(TMyRegistry* sender, bool isBox, const QString& message)>;

  TMyRegistry();
  // Frees the accessor without going through Close, so a notice still waiting in it is not
  // reported.
  ~TMyRegistry();

  // Makes reads write their default to the store when they end with it; switch it off for reads
  // that must leave the store alone.
  bool SaveNewKey = true;
  // Set before Open, which adds a closing backslash if there is none.
  QString RegPath;
  HKeys RootKey = HKeys::kHKEY_LOCAL_MACHINE;
  // Handed to OpenKey on each access, for reads as well as writes.
  bool CanCreate = false;
  TMyRegistryError OnError;

  void Open();
  void Close();
  bool ValueExists(const QString& subKey, const QString& name);
  QString ReadString(const QString& subKey, const QString& name, const QString& defaultValue);
  int ReadInteger(const QString& subKey, const QString& name, int defaultValue);
  bool ReadBool(const QString& subKey, const QString& name, bool defaultValue);
  void WriteString(const QString& subKey, const QString& name, const QString& value);
  void WriteInteger(const QString& subKey, const QString& name, int value);
  void WriteBool(const QString& subKey, const QString& name, bool value);
  void ReportError(bool isBox, const QString& message);

 private:
  // Null before the first successful Open and after Close; reads then return their defaults and
  // writes do nothing.
  std::unique_ptr<RegistryAccessor> accessor_;
};
