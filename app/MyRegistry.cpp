/*
 * Reads and writes typed settings below RegPath through a RegistryAccessor that lives from Open to
 * Close. Each read or write opens its key, does its work and closes the key again, so no key stays
 * open between calls. Registry errors go to ReportError and do not reach the caller: a failed read
 * gives the default value. With SaveNewKey set, a read that ends with the default also writes it
 * to the store.
 */
#include "MyRegistry.h"

#include "platform/system/registry_accessor.h"
#include "platform/widgets/message_box.h"

namespace {

RegistryRoot rootFor(HKeys key) {
  switch (key) {
    case HKeys::kHKEY_CLASSES_ROOT: return RegistryRoot::ClassesRoot;
    case HKeys::kHKEY_CURRENT_USER: return RegistryRoot::CurrentUser;
    case HKeys::kHKEY_USERS: return RegistryRoot::Users;
    case HKeys::kHKEY_CURRENT_CONFIG: return RegistryRoot::CurrentConfig;
    case HKeys::kHKEY_DYN_DATA: return RegistryRoot::DynData;
    // Leaves the switch for the return below, which also gives the function a result for a value
    // outside the enumeration.
    case HKeys::kHKEY_LOCAL_MACHINE: break;
  }
  return RegistryRoot::LocalMachine;
}

}  // namespace

TMyRegistry::TMyRegistry() = default;

// Defined here and not in the header, because deleting the accessor needs the full
// RegistryAccessor type.
TMyRegistry::~TMyRegistry() = default;

// A blank path is reported and changes nothing, so an accessor from an earlier Open stays in use.
// RootKey is passed on only here; a later change to it needs another Open.
void TMyRegistry::Open() {
  if (RegPath.trimmed().isEmpty()) {
    ReportError(true, QStringLiteral("You must insert a registry string !!"));
    return;
  }
  if (!accessor_) accessor_ = std::make_unique<RegistryAccessor>();
  accessor_->SetRoot(rootFor(RootKey));
  // The other methods simply join RegPath and the subkey, so the separator has to be in place:
  // "Software\App" becomes "Software\App\".
  if (!RegPath.endsWith('\\')) RegPath += '\\';
}

// A store found damaged meanwhile is told once, with one box, after the accessor is gone.
void TMyRegistry::Close() {
  if (!accessor_) return;
  // The notice has to be taken before the reset, which destroys the accessor holding it.
  const QString notice = accessor_->TakeNotice();
  accessor_.reset();
  if (!notice.isEmpty()) ReportError(true, notice);
}

// Without an accessor (Open refused a blank path) values neither exist nor are
// read or written.
bool TMyRegistry::ValueExists(const QString& subKey, const QString& name) {
  if (!accessor_) return false;
  bool exists = false;
  try {
    accessor_->OpenKey(RegPath + subKey, CanCreate);
    exists = accessor_->ValueExists(name);
  } catch (...) {
    exists = false;
  }
  accessor_->CloseKey();
  return exists;
}

QString TMyRegistry::ReadString(const QString& subKey, const QString& name, const QString& defaultValue) {
  if (!accessor_) return defaultValue;
  QString result = defaultValue;
  try {
    accessor_->OpenKey(RegPath + subKey, CanCreate);
    result = accessor_->ReadString(name);
  } catch (const RegistryError& error) {
    // Passed on as not deserving a box, so without an OnError handler a failed read goes by
    // silently.
    ReportError(false, error.text());
    result = defaultValue;
  }
  accessor_->CloseKey();
  // Getting the default back is taken as a sign that the value is missing. A stored value equal to
  // the default is therefore written again, with the same content.
  if (SaveNewKey && result == defaultValue) WriteString(subKey, name, defaultValue);
  return result;
}

int TMyRegistry::ReadInteger(const QString& subKey, const QString& name, int defaultValue) {
  if (!accessor_) return defaultValue;
  int result = defaultValue;
  try {
    accessor_->OpenKey(RegPath + subKey, CanCreate);
    result = accessor_->ReadInteger(name);
  } catch (const RegistryError& error) {
    ReportError(false, error.text());
    result = defaultValue;
  }
  accessor_->CloseKey();
  if (SaveNewKey && result == defaultValue) WriteInteger(subKey, name, defaultValue);
  return result;
}

// A Boolean is stored as an integer; any value but 0 reads as true.
bool TMyRegistry::ReadBool(const QString& subKey, const QString& name, bool defaultValue) {
  if (!accessor_) return defaultValue;
  bool result = defaultValue;
  try {
    accessor_->OpenKey(RegPath + subKey, CanCreate);
    result = accessor_->ReadInteger(name) != 0;
  } catch (const RegistryError& error) {
    ReportError(false, error.text());
    result = defaultValue;
  }
  accessor_->CloseKey();
  // The comparison is made on the Boolean, not the stored number: a stored 7 read with a default
  // of true is written back as 1, but with a default of false it stays 7.
  if (SaveNewKey && result == defaultValue) WriteBool(subKey, name, defaultValue);
  return result;
}

void TMyRegistry::WriteString(const QString& subKey, const QString& name, const QString& value) {
  if (!accessor_) return;
  try {
    accessor_->OpenKey(RegPath + subKey, CanCreate);
    accessor_->WriteString(name, value);
  } catch (const RegistryError& error) {
    // Unlike a failed read, a failed write asks for a box, since the setting would otherwise be
    // lost unnoticed.
    ReportError(true, error.text());
  }
  // The report's box lets events run: a write made meanwhile may have closed the store.
  if (accessor_) accessor_->CloseKey();
}

void TMyRegistry::WriteInteger(const QString& subKey, const QString& name, int value) {
  if (!accessor_) return;
  try {
    accessor_->OpenKey(RegPath + subKey, CanCreate);
    accessor_->WriteInteger(name, value);
  } catch (const RegistryError& error) {
    ReportError(true, error.text());
  }
  // The report's box lets events run: a write made meanwhile may have closed the store.
  if (accessor_) accessor_->CloseKey();
}

void TMyRegistry::WriteBool(const QString& subKey, const QString& name, bool value) {
  // Stores the 1 or 0 that ReadBool turns back; error handling is that of WriteInteger.
  WriteInteger(subKey, name, value ? 1 : 0);
}

// A handler takes over completely and decides itself about showing a box. Without one, a message
// is shown if isBox is set and dropped if not.
void TMyRegistry::ReportError(bool isBox, const QString& message) {
  if (OnError) {
    OnError(this, isBox, message);
    return;
  }
  if (isBox) ShowMessageBox(nullptr, message, QStringLiteral("Error"), MessageIcon::Warning, MessageButtons::Ok);
}
