/*
 * Turns version information into a self-checking byte block and finds it again inside any file.
 * SerializeVersionBlock writes the header and tables, then fills in size and checksum last.
 * Reading runs the other way: ReadVersionBlockFromFile loads the bytes, FindVersionBlock tries
 * each place where the magic occurs, and ParseVersionBlock accepts or rejects the candidate there.
 * The two query functions work on the parsed block alone. Writer and parser must keep the same
 * field order, and a change of layout needs a new kFormat.
 */
#include "platform/system/version_block.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/system/regular_file.h"

namespace {

constexpr char kMagic[8] = {'T', 'L', 'V', 'R', 'I', 'N', 'F', 'O'};
// The magic (8), size and checksum (4 each) and four 16-bit fields (8): the smallest possible
// block, without translations or tables.
constexpr std::size_t kHeaderBytes = 24;
constexpr std::uint16_t kFormat = 1;

// Files larger than this are not searched.
constexpr off_t kMaxFileBytes = off_t{256} << 20;

// Relies on unsigned multiplication wrapping at 32 bits. Writer and parser must both start at
// offset 16, or no block would be accepted.
std::uint32_t fnv1a(const std::uint8_t* data, std::size_t size) {
  std::uint32_t hash = 2166136261u;
  for (std::size_t i = 0; i < size; ++i) {
    hash ^= data[i];
    hash *= 16777619u;
  }
  return hash;
}

// Low byte first: 0x04B0 is stored as B0 04, whatever the byte order of the machine.
void put16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// Overwrites four bytes that must already exist; it does not grow the vector.
void put32At(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void putText(std::vector<std::uint8_t>& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

// Reads little-endian fields and texts; every read checks the bounds first.
class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool read16(std::uint16_t* value) {
    // pos_ never exceeds size_, so this subtraction cannot wrap, whereas adding a length taken
    // from the file to pos_ might. A failed read leaves the position where it was.
    if (size_ - pos_ < 2) return false;
    *value = static_cast<std::uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
    pos_ += 2;
    return true;
  }
  bool read32(std::uint32_t* value) {
    if (size_ - pos_ < 4) return false;
    *value = 0;
    // Goes from the highest byte down, so 1C 00 00 00 gives 28.
    for (int i = 3; i >= 0; --i) *value = (*value << 8) | data_[pos_ + i];
    pos_ += 4;
    return true;
  }
  bool readText(std::size_t length, std::string* text) {
    if (size_ - pos_ < length) return false;
    text->assign(reinterpret_cast<const char*>(data_ + pos_), length);
    pos_ += length;
    return true;
  }
  bool skip(std::size_t length) {
    if (size_ - pos_ < length) return false;
    pos_ += length;
    return true;
  }
  bool atEnd() const { return pos_ == size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// Lower-case digits pass too; QueryVersionString evens out the case when it compares.
bool isHexKey(const std::string& key) {
  return key.size() == 8 && std::all_of(key.begin(), key.end(), [](unsigned char c) { return std::isxdigit(c); });
}

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

std::string TranslationKey(VersionTranslation translation) {
  // Two 16-bit values give four digits each, plus the terminating zero. Language 0x0409 with code
  // page 0x04E4 becomes "040904E4".
  char key[9];
  std::snprintf(key, sizeof key, "%.4X%.4X", translation.language, translation.codePage);
  return key;
}

std::vector<std::uint8_t> SerializeVersionBlock(const VersionBlock& block) {
  std::vector<std::uint8_t> out(kMagic, kMagic + sizeof kMagic);
  out.resize(16);  // size and checksum, filled in at the end
  put16(out, kFormat);
  put16(out, static_cast<std::uint16_t>(block.translations.size()));
  put16(out, static_cast<std::uint16_t>(block.tables.size()));
  put16(out, 0);
  for (const VersionTranslation& translation : block.translations) {
    put16(out, translation.language);
    put16(out, translation.codePage);
  }
  for (const VersionStringTable& table : block.tables) {
    std::string key = upper(table.translation);
    // The parser reads exactly eight bytes here, so a shorter key is filled up with zeros and a
    // longer one is cut.
    key.resize(8, '0');
    putText(out, key);
    put16(out, static_cast<std::uint16_t>(table.strings.size()));
    put16(out, 0);
    for (const auto& [name, value] : table.strings) {
      put16(out, static_cast<std::uint16_t>(name.size()));
      put16(out, static_cast<std::uint16_t>(value.size()));
      putText(out, name);
      putText(out, value);
    }
  }
  // Both fields have to wait until everything else is written. With one translation and no tables
  // the block has 28 bytes, and the checksum covers the last 12; the size and the checksum itself
  // lie outside it.
  put32At(out, 8, static_cast<std::uint32_t>(out.size()));
  put32At(out, 12, fnv1a(out.data() + 16, out.size() - 16));
  return out;
}

std::optional<VersionBlock> ParseVersionBlock(const std::uint8_t* data, std::size_t size) {
  if (!data || size < kHeaderBytes || std::memcmp(data, kMagic, sizeof kMagic) != 0) return std::nullopt;
  Reader header(data + 8, 8);
  std::uint32_t total = 0, checksum = 0;
  // Neither read can fail: kHeaderBytes bytes were checked above and this reader spans just 8 of
  // them.
  header.read32(&total);
  header.read32(&checksum);
  // Has to come before the checksum, which reads up to `total`: a false size would carry it past
  // the data. Bytes beyond `total` are allowed, since a block found in a file is usually followed
  // by others.
  if (total < kHeaderBytes || total > size || total > kVersionBlockMaxBytes) return std::nullopt;
  if (fnv1a(data + 16, total - 16) != checksum) return std::nullopt;

  Reader reader(data + 16, total - 16);
  std::uint16_t format = 0, translationCount = 0, tableCount = 0, reserved = 0;
  if (!reader.read16(&format) || !reader.read16(&translationCount) || !reader.read16(&tableCount) ||
      !reader.read16(&reserved) || format != kFormat) {
    return std::nullopt;
  }
  VersionBlock block;
  // The counts come from the data, but a count that is too high ends in a failed read and nullopt,
  // not in a read past the block.
  for (std::uint16_t i = 0; i < translationCount; ++i) {
    VersionTranslation translation;
    if (!reader.read16(&translation.language) || !reader.read16(&translation.codePage)) return std::nullopt;
    block.translations.push_back(translation);
  }
  for (std::uint16_t t = 0; t < tableCount; ++t) {
    VersionStringTable table;
    std::uint16_t count = 0;
    if (!reader.readText(8, &table.translation) || !isHexKey(table.translation) || !reader.read16(&count) ||
        !reader.skip(2)) {
      return std::nullopt;
    }
    for (std::uint16_t s = 0; s < count; ++s) {
      std::uint16_t nameLength = 0, valueLength = 0;
      std::string name, value;
      if (!reader.read16(&nameLength) || !reader.read16(&valueLength) || !reader.readText(nameLength, &name) ||
          !reader.readText(valueLength, &value)) {
        return std::nullopt;
      }
      table.strings.emplace_back(std::move(name), std::move(value));
    }
    block.tables.push_back(std::move(table));
  }
  // Bytes left over inside the stated size mean that counts and size disagree, so the block is
  // refused.
  if (!reader.atEnd()) return std::nullopt;
  return block;
}

std::optional<VersionBlock> FindVersionBlock(const std::uint8_t* data, std::size_t size) {
  if (!data) return std::nullopt;
  const std::uint8_t* end = data + size;
  const std::uint8_t* at = data;
  // The magic also appears wherever the reader's own constant lies in a file; the
  // size and checksum tell a real block from it.
  while ((at = std::search(at, end, kMagic, kMagic + sizeof kMagic)) != end) {
    if (std::optional<VersionBlock> block = ParseVersionBlock(at, static_cast<std::size_t>(end - at))) return block;
    // Moves on by one byte, not by the size of the rejected candidate, so a real block that begins
    // inside it is still found.
    ++at;
  }
  return std::nullopt;
}

std::optional<VersionBlock> ReadVersionBlockFromFile(const std::string& path) {
  const int fd = OpenRegularFile(path.c_str());
  if (fd < 0) return std::nullopt;
  struct stat info;
  std::vector<std::uint8_t> bytes;
  // The size limit also bounds the memory used, since the whole file is loaded.
  bool ok = ::fstat(fd, &info) == 0 && info.st_size > 0 && info.st_size <= kMaxFileBytes;
  if (ok) {
    // Read rather than map, so a file that shrinks meanwhile cannot fault the reader.
    bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t got = 0;
    while (got < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      // End of file or an error ends the loop early. What was read so far is still searched, and a
      // block cut off by this fails the size check.
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
  }
  ::close(fd);
  if (!ok) return std::nullopt;
  return FindVersionBlock(bytes.data(), bytes.size());
}

std::optional<VersionTranslation> QueryVersionTranslation(const VersionBlock& block, const std::string& path) {
  if (path != "\\VarFileInfo\\Translation" || block.translations.empty()) return std::nullopt;
  return block.translations.front();
}

std::optional<std::string> QueryVersionString(const VersionBlock& block, const std::string& path) {
  static const std::string prefix = "\\StringFileInfo\\";
  if (path.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  const std::size_t keyEnd = path.find('\\', prefix.size());
  if (keyEnd == std::string::npos) return std::nullopt;
  // "\StringFileInfo\040904e4\ProductName" gives the key "040904E4" and the name "ProductName";
  // everything after the key's backslash belongs to the name.
  const std::string key = upper(path.substr(prefix.size(), keyEnd - prefix.size()));
  const std::string name = path.substr(keyEnd + 1);
  for (const VersionStringTable& table : block.tables) {
    // Several tables may share a key: the search goes on into the next one when the name is not
    // found, and the first match wins.
    if (upper(table.translation) != key) continue;
    for (const auto& [entryName, value] : table.strings) {
      if (entryName == name) return value;
    }
  }
  return std::nullopt;
}
