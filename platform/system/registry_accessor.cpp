#include "platform/system/registry_accessor.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <utility>

#include "platform/system/regular_file.h"
#include "platform/system/registry_document.h"

// The store as found on disk.
struct LoadedStore {
  enum class State { Missing, Read, DamagedMovedAside, Blocked };
  State state = State::Missing;
  RegistryDocument document;
  QString problem;  // for Blocked: why the file may not be replaced
  QString notice;   // for the user, once: the store was found damaged
};

namespace {

QString systemErrorText(int error) { return QString::fromLocal8Bit(OpenErrorText(error).c_str()); }

QString writeFailure(const QString& file, int error) {
  return QStringLiteral("Cannot write the settings store \"%1\": %2").arg(file, systemErrorText(error));
}

QByteArray nativePath(const QString& path) { return QFile::encodeName(path); }

constexpr int kMaxLinkHops = 40;
const QString kTemporarySuffix = QStringLiteral(".tmp-");
const QString kLastGoodSuffix = QStringLiteral(".last-good");

// The file a path names once its links are followed (it need not exist yet): writes
// replace that file, so that a link to the store (a dotfile manager's) stays a link.
QString finalTarget(const QString& file) {
  QByteArray path = nativePath(file);
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    char target[PATH_MAX];
    const ssize_t size = ::readlink(path.constData(), target, sizeof target);
    if (size < 0 || size == sizeof target) break;  // not a link (or missing): this is the file
    const QByteArray next(target, size);
    path = next.startsWith('/') ? next : nativePath(QFileInfo(QFile::decodeName(path)).absolutePath()) + '/' + next;
  }
  return QFile::decodeName(path);
}

// Moves a damaged store aside under a name that is not taken yet, given in `kept`.
bool moveAside(const QString& file, QString* kept, int* error) {
  const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  for (int n = 0; n < 100; ++n) {
    QString target = file + QStringLiteral(".damaged-") + stamp;
    if (n > 0) target += QStringLiteral("-%1").arg(n);
    struct stat info;
    if (::lstat(nativePath(target).constData(), &info) == 0) continue;
    if (::rename(nativePath(file).constData(), nativePath(target).constData()) == 0) {
      *kept = target;
      return true;
    }
    *error = errno;
    return false;
  }
  *error = EEXIST;
  return false;
}

// Reads at most limit + 1 bytes, so an oversized file is recognised without
// reading all of it.
bool readBounded(int fd, std::int64_t limit, QByteArray* out, int* error) {
  out->clear();
  char buffer[16384];
  while (out->size() <= limit) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      *error = errno;
      return false;
    }
    if (got == 0) break;
    out->append(buffer, got);
  }
  return true;
}

// Creates the folder and its parents (mode 0700 for new ones). Returns 0 or errno.
int makeFolders(const QString& folder) {
  const QString absolute = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
  QString path;
  for (const QString& part : absolute.split('/', Qt::SkipEmptyParts)) {
    path += '/' + part;
    const QByteArray native = nativePath(path);
    if (::mkdir(native.constData(), 0700) == 0) continue;
    if (errno != EEXIST) return errno;
    struct stat info;
    if (::stat(native.constData(), &info) != 0) return errno;
    if (!S_ISDIR(info.st_mode)) return ENOTDIR;
  }
  return 0;
}

bool writeAll(int fd, const QByteArray& bytes) {
  const char* data = bytes.constData();
  qsizetype left = bytes.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    left -= written;
  }
  return true;
}

// Replaces `file` by `bytes` atomically: a temporary file named after `temporaryFor`
// in the same folder, flushed to disk, renamed over it, then the folder flushed so
// the rename is durable. Returns 0 or errno.
int replaceFile(const QString& file, const QString& temporaryFor, const QByteArray& bytes) {
  const QString folder = QFileInfo(file).absolutePath();
  if (const int error = makeFolders(folder)) return error;

  QByteArray temporary = nativePath(temporaryFor + kTemporarySuffix + QStringLiteral("XXXXXX"));
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return errno;

  bool ok = ::fchmod(fd, 0600) == 0 && writeAll(fd, bytes) && ::fsync(fd) == 0;
  int error = ok ? 0 : errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && ::rename(temporary.constData(), nativePath(file).constData()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    ::unlink(temporary.constData());
    return error;
  }
  const int dir = ::open(nativePath(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return 0;
}

// Replaces the store file (the final target of its links), then its last good copy
// beside the store's own name, from which a store damaged later (by hand, by another
// program) is restored. The copy is a convenience: when it cannot be written the
// store still is.
void saveStore(const QString& storeFile, const RegistryDocument& document) {
  const QString file = finalTarget(storeFile);
  const QByteArray bytes = document.serialize();
  if (const int error = replaceFile(file, file, bytes)) throw RegistryError(writeFailure(storeFile, error));
  replaceFile(storeFile + kLastGoodSuffix, storeFile, bytes);
}

// Reads and parses a store file. Missing: nullopt with *error ENOENT; unreadable:
// nullopt with its errno; damaged (does not parse, or is too large): nullopt, 0.
std::optional<RegistryDocument> readStoreFile(const QString& file, int* error) {
  const int fd = OpenRegularFile(nativePath(file).constData());
  if (fd < 0) {
    *error = errno;
    return std::nullopt;
  }
  QByteArray bytes;
  *error = 0;
  const bool readOk = readBounded(fd, kRegistryStoreMaxBytes, &bytes, error);
  ::close(fd);
  if (!readOk || bytes.size() > kRegistryStoreMaxBytes) return std::nullopt;
  return RegistryDocument::parse(bytes);
}

LoadedStore loadStore(const QString& file) {
  LoadedStore store;
  int error = 0;
  std::optional<RegistryDocument> parsed = readStoreFile(file, &error);
  if (parsed) {
    store.state = LoadedStore::State::Read;
    store.document = std::move(*parsed);
    return store;
  }
  if (error == ENOENT) return store;
  if (error != 0) {
    store.state = LoadedStore::State::Blocked;
    store.problem = QStringLiteral("Cannot read the settings store \"%1\": %2").arg(file, systemErrorText(error));
    return store;
  }

  const QString target = finalTarget(file);
  QString kept;
  if (!moveAside(target, &kept, &error)) {
    store.state = LoadedStore::State::Blocked;
    store.problem = QStringLiteral("The settings store \"%1\" is damaged and could not be moved aside: %2")
                        .arg(file, systemErrorText(error));
    return store;
  }
  store.state = LoadedStore::State::DamagedMovedAside;
  std::optional<RegistryDocument> lastGood = readStoreFile(file + kLastGoodSuffix, &error);
  if (!lastGood) {
    store.notice = QStringLiteral("The settings store \"%1\" was damaged and is kept as \"%2\". "
                                  "Tonalift starts again from its default settings.")
                       .arg(file, kept);
    return store;
  }
  store.document = std::move(*lastGood);
  store.notice = QStringLiteral("The settings store \"%1\" was damaged and is kept as \"%2\". "
                                "Tonalift restored the settings it saved last.")
                     .arg(file, kept);
  // Whole again at once, so the next read of the file finds the restored settings.
  try {
    saveStore(file, store.document);
    store.state = LoadedStore::State::Read;
  } catch (const RegistryError&) {
  }
  return store;
}

QString homeFolder() {
  const QByteArray home = qgetenv("HOME");
  if (!home.isEmpty()) return QFile::decodeName(home);
  if (const passwd* entry = ::getpwuid(::getuid())) return QFile::decodeName(entry->pw_dir);
  return QDir::homePath();
}

}  // namespace

QString RegistryRootName(RegistryRoot root) {
  switch (root) {
    case RegistryRoot::ClassesRoot: return QStringLiteral("HKEY_CLASSES_ROOT");
    case RegistryRoot::CurrentUser: return QStringLiteral("HKEY_CURRENT_USER");
    case RegistryRoot::LocalMachine: return QStringLiteral("HKEY_LOCAL_MACHINE");
    case RegistryRoot::Users: return QStringLiteral("HKEY_USERS");
    case RegistryRoot::CurrentConfig: return QStringLiteral("HKEY_CURRENT_CONFIG");
    case RegistryRoot::DynData: return QStringLiteral("HKEY_DYN_DATA");
  }
  return QStringLiteral("HKEY_LOCAL_MACHINE");
}

RegistryError::RegistryError(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}

QString DefaultRegistryStoreFile() {
  // Relative values of XDG_CONFIG_HOME are to be ignored.
  QString config = QFile::decodeName(qgetenv("XDG_CONFIG_HOME"));
  if (config.isEmpty() || QDir::isRelativePath(config)) config = homeFolder() + QStringLiteral("/.config");
  return config + QStringLiteral("/Tonalift/registry.reg");
}

RegistryAccessor::RegistryAccessor(const QString& storeFile) : storeFile_(storeFile) {}

RegistryAccessor::~RegistryAccessor() = default;
RegistryAccessor::RegistryAccessor(RegistryAccessor&&) noexcept = default;
RegistryAccessor& RegistryAccessor::operator=(RegistryAccessor&&) noexcept = default;

// The store is read at the first open and kept until the accessor goes, so that a
// run of reads parses it once.
void RegistryAccessor::OpenKey(const QString& key, bool canCreate) {
  CloseKey();
  const std::optional<QStringList> parts = SplitKeyPath(key);
  if (!parts) throw RegistryError(QStringLiteral("Invalid registry key name \"%1\"").arg(key));
  QString path = RegistryRootName(root_);
  for (const QString& part : *parts) path += '\\' + part;

  if (!store_) store_ = std::make_unique<LoadedStore>(loadStore(storeFile_));
  if (!parts->isEmpty() && !store_->document.keyExists(path)) {
    if (!canCreate) throw RegistryError(QStringLiteral("The registry key \"%1\" does not exist").arg(path));
    if (store_->state == LoadedStore::State::Blocked) throw RegistryError(store_->problem);
    RegistryDocument created = store_->document;
    created.addKey(path);
    saveStore(storeFile_, created);
    store_->document = std::move(created);
  }
  openKey_ = path;
}

void RegistryAccessor::CloseKey() { openKey_.clear(); }

const RegistryKey* RegistryAccessor::openedKey() const {
  return store_ && !openKey_.isEmpty() ? store_->document.findKey(openKey_) : nullptr;
}

bool RegistryAccessor::ValueExists(const QString& name) const {
  const RegistryKey* key = openedKey();
  return key && key->find(name);
}

QString RegistryAccessor::ReadString(const QString& name) const {
  const RegistryKey* key = openedKey();
  const RegistryValue* value = key ? key->find(name) : nullptr;
  if (!value) throw RegistryError(QStringLiteral("The registry value \"%1\" does not exist").arg(name));
  if (value->type != RegistryValue::Type::String) {
    throw RegistryError(QStringLiteral("Invalid data type for '%1'").arg(name));
  }
  return value->text;
}

std::int32_t RegistryAccessor::ReadInteger(const QString& name) const {
  const RegistryKey* key = openedKey();
  const RegistryValue* value = key ? key->find(name) : nullptr;
  if (!value) throw RegistryError(QStringLiteral("The registry value \"%1\" does not exist").arg(name));
  if (value->type != RegistryValue::Type::Integer) {
    throw RegistryError(QStringLiteral("Invalid data type for '%1'").arg(name));
  }
  return value->number;
}

void RegistryAccessor::WriteString(const QString& name, const QString& value) {
  RegistryValue entry;
  entry.name = name;
  entry.type = RegistryValue::Type::String;
  entry.text = value;
  writeValue(entry);
}

void RegistryAccessor::WriteInteger(const QString& name, std::int32_t value) {
  RegistryValue entry;
  entry.name = name;
  entry.type = RegistryValue::Type::Integer;
  entry.number = value;
  writeValue(entry);
}

// Writes start again from the file as it is now, so the store keeps every value
// written since it was read, and what this accessor reads follows the file.
void RegistryAccessor::writeValue(const RegistryValue& value) {
  if (openKey_.isEmpty()) throw RegistryError(QStringLiteral("No registry key is open"));
  auto store = std::make_unique<LoadedStore>(loadStore(storeFile_));
  if (store->state == LoadedStore::State::Blocked) throw RegistryError(store->problem);
  store->document.setValue(openKey_, value);
  if (store_ && store->notice.isEmpty()) store->notice = store_->notice;  // not taken yet
  saveStore(storeFile_, store->document);
  store->state = LoadedStore::State::Read;
  store_ = std::move(store);
}

QString RegistryAccessor::TakeNotice() {
  if (!store_) return QString();
  return std::exchange(store_->notice, QString());
}

// Beside the store's final target (the store's own writes) and beside its name (the
// last good copy's), which differ when the store is a link.
void RemoveStaleRegistryTemporaries(const QString& storeFile) {
  for (const QString& file : {finalTarget(storeFile), storeFile}) {
    const QFileInfo named(file);
    const QString prefix = named.fileName() + kTemporarySuffix;
    QDir folder = named.dir();
    for (const QString& name : folder.entryList({prefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System)) {
      // mkostemp's six characters after our own prefix, nothing else.
      if (name.size() == prefix.size() + 6) folder.remove(name);
    }
  }
}
