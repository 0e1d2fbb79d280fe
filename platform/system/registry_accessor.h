// The registry accessor: typed values below the roots of a per-user settings store,
// one text file under the user's configuration folder
// ($XDG_CONFIG_HOME/Tonalift/registry.reg, by default ~/.config/Tonalift/registry.reg).
//
// The file is read once, at the first open of a key, and each write starts again from
// the file as it is then. Every write replaces the file atomically (temporary file in
// the same folder, fsync, rename), so a crash leaves either the old or the new store;
// when the store is a link, the file it leads to is replaced and the link stays.
// Only a regular file is read: anything else in its place (a FIFO, a device) is
// refused without waiting on it. Each write also leaves a copy beside the store,
// registry.reg.last-good. A file that cannot be parsed is moved aside as
// registry.reg.damaged-<time> before anything new is written, and the store is made
// whole again from that copy (or, without one, reads as an empty store); the accessor
// then has a notice for the user.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <stdexcept>

enum class RegistryRoot { ClassesRoot, CurrentUser, LocalMachine, Users, CurrentConfig, DynData };

// The root's name as it heads key paths in the store, e.g. "HKEY_CURRENT_USER".
QString RegistryRootName(RegistryRoot root);

// An operation failed; text() says why, in words for the user.
class RegistryError : public std::runtime_error {
 public:
  explicit RegistryError(const QString& text);
  QString text() const { return text_; }

 private:
  QString text_;
};

// The store file for the current user, from $XDG_CONFIG_HOME or $HOME.
QString DefaultRegistryStoreFile();

// Files larger than this are not read; they count as damaged.
constexpr std::int64_t kRegistryStoreMaxBytes = 1 << 20;

// Removes the temporary files that writes of the store left behind when they were
// killed (ours only: the store's name, ".tmp-" and six characters). Call only while
// no other copy of the program can be writing.
void RemoveStaleRegistryTemporaries(const QString& storeFile = DefaultRegistryStoreFile());

class RegistryKey;
struct LoadedStore;
struct RegistryValue;

class RegistryAccessor {
 public:
  explicit RegistryAccessor(const QString& storeFile = DefaultRegistryStoreFile());
  ~RegistryAccessor();
  RegistryAccessor(RegistryAccessor&&) noexcept;
  RegistryAccessor& operator=(RegistryAccessor&&) noexcept;

  void SetRoot(RegistryRoot root) { root_ = root; }
  RegistryRoot Root() const { return root_; }
  QString StoreFile() const { return storeFile_; }

  // Opens the key (a path below the root; leading and trailing backslashes are
  // ignored), creating it in the store when it is missing and canCreate is true.
  // Throws RegistryError when it is missing and may not be created, or cannot be.
  void OpenKey(const QString& key, bool canCreate);
  void CloseKey();

  // Values of the open key. Reads throw RegistryError when no key is open, the
  // value is missing or holds the other type; writes when no key is open or the
  // store cannot be written (with the system's error text).
  bool ValueExists(const QString& name) const;
  QString ReadString(const QString& name) const;
  std::int32_t ReadInteger(const QString& name) const;
  void WriteString(const QString& name, const QString& value);
  void WriteInteger(const QString& name, std::int32_t value);

  // Once, after the store was found damaged: what happened to it, in words for the
  // user; empty otherwise.
  QString TakeNotice();

 private:
  void writeValue(const RegistryValue& value);
  const RegistryKey* openedKey() const;
  QString storeFile_;
  RegistryRoot root_ = RegistryRoot::LocalMachine;
  QString openKey_;  // full path with root; empty while no key is open
  std::unique_ptr<LoadedStore> store_;  // read at the first open
};
