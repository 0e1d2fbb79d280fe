/*
 * Holds keys and values in vectors, which keep their order, beside hash maps from case-folded
 * names to vector positions, and converts the whole to and from text. Nothing is removed or
 * reordered, so a stored position stays valid. Parsing feeds each line through the same addKey and
 * setValue that callers use, which is where repeated keys and values merge, and one bad line
 * rejects the whole text. The escapes written by quoted must match those read by unquote.
 */
#include "platform/system/registry_document.h"

#include <QStringDecoder>

const char kRegistryHeader[] = "Tonalift Registry Version 1";

namespace {

bool hasControlCharacter(const QString& text) {
  for (QChar c : text) {
    if (c.unicode() < 0x20 || c.unicode() == 0x7F) return true;
  }
  return false;
}

// Line breaks must be escaped because parse splits the text into lines before it looks at quotes.
QString quoted(const QString& text) {
  QString out;
  out.reserve(text.size() + 2);
  out += '"';
  for (QChar c : text) {
    switch (c.unicode()) {
      case '\\': out += QLatin1String("\\\\"); break;
      case '"': out += QLatin1String("\\\""); break;
      case '\n': out += QLatin1String("\\n"); break;
      case '\r': out += QLatin1String("\\r"); break;
      case '\t': out += QLatin1String("\\t"); break;
      default: out += c;
    }
  }
  out += '"';
  return out;
}

// Reads a quoted text starting at line[pos] (the opening quote); on success pos is
// just past the closing quote.
std::optional<QString> unquote(const QString& line, qsizetype& pos) {
  if (pos >= line.size() || line[pos] != '"') return std::nullopt;
  QString out;
  for (qsizetype i = pos + 1; i < line.size(); ++i) {
    const QChar c = line[i];
    if (c == '"') {
      pos = i + 1;
      return out;
    }
    if (c != '\\') {
      out += c;
      continue;
    }
    // A backslash needs a character after it, so a line that ends in one is rejected, as is an
    // unknown escape.
    if (++i >= line.size()) return std::nullopt;
    switch (line[i].unicode()) {
      case '\\': out += '\\'; break;
      case '"': out += '"'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      default: return std::nullopt;
    }
  }
  return std::nullopt;
}

std::optional<std::int32_t> parseDword(QStringView digits) {
  if (digits.isEmpty() || digits.size() > 8) return std::nullopt;
  bool ok = false;
  const uint value = digits.toUInt(&ok, 16);
  if (!ok) return std::nullopt;
  // In base 16 toUInt also accepts forms such as "0x1F" and "+5", which this check turns away.
  for (QChar c : digits) {
    if (!c.isDigit() && !QStringLiteral("abcdefABCDEF").contains(c)) return std::nullopt;
  }
  // The upper half of the range becomes negative: ffffffff is read as -1.
  return static_cast<std::int32_t>(value);
}

// SplitKeyPath forgives a backslash at either end, but a path in the text is used whole for
// lookups, so one with such a backslash would not match the plain path.
bool validKeyPath(const QString& path) {
  return !path.startsWith('\\') && !path.endsWith('\\') && SplitKeyPath(path).has_value();
}

}  // namespace

const RegistryValue* RegistryKey::find(const QString& name) const {
  const auto at = index_.find(name.toCaseFolded());
  return at == index_.end() ? nullptr : &values_[at->second];
}

void RegistryKey::set(const RegistryValue& value) {
  // The size before the push is the position the new value will get. When the name is known, the
  // old position is kept and the value takes its place in the order.
  const auto [at, added] = index_.try_emplace(value.name.toCaseFolded(), values_.size());
  if (added)
    values_.push_back(value);
  else
    values_[at->second] = value;
}

const RegistryKey* RegistryDocument::findKey(const QString& path) const {
  const auto at = index_.find(path.toCaseFolded());
  return at == index_.end() ? nullptr : &keys_[at->second];
}

bool RegistryDocument::keyExists(const QString& path) const {
  if (findKey(path)) return true;
  // The added backslash keeps a sibling from counting as a child: "A\BC" does not make "A\B"
  // exist, while "A\B\C" does.
  const QString prefix = path + '\\';
  for (const RegistryKey& key : keys_) {
    if (key.path().startsWith(prefix, Qt::CaseInsensitive)) return true;
  }
  return false;
}

RegistryKey& RegistryDocument::addKey(const QString& path) {
  const auto [at, added] = index_.try_emplace(path.toCaseFolded(), keys_.size());
  if (added) keys_.emplace_back(path);
  // The reference holds only until another key is added, since the vector may then move its
  // elements.
  return keys_[at->second];
}

void RegistryDocument::setValue(const QString& keyPath, const RegistryValue& value) { addKey(keyPath).set(value); }

QByteArray RegistryDocument::serialize() const {
  QString out = QString::fromLatin1(kRegistryHeader) + '\n';
  for (const RegistryKey& key : keys_) {
    out += '\n' + ('[' + key.path() + ']') + '\n';
    for (const RegistryValue& value : key.values()) {
      out += quoted(value.name) + '=';
      if (value.type == RegistryValue::Type::String) {
        out += quoted(value.text);
      } else {
        // The cast writes a negative number as its 32-bit pattern, so -1 becomes ffffffff, which
        // parseDword turns back into -1.
        out += QStringLiteral("dword:%1").arg(static_cast<std::uint32_t>(value.number), 8, 16, QChar('0'));
      }
      out += '\n';
    }
  }
  return out.toUtf8();
}

std::optional<RegistryDocument> RegistryDocument::parse(const QByteArray& bytes) {
  // Stateless makes a character cut off at the end of the bytes an error instead of leaving it
  // pending.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = decoder.decode(bytes);
  if (decoder.hasError() || text.contains(QChar(0))) return std::nullopt;

  QStringList lines = text.split('\n');
  for (QString& line : lines) {
    // The header is compared without trimming, so a file with CRLF line ends needs this to be
    // recognised.
    if (line.endsWith('\r')) line.chop(1);
  }
  if (lines.isEmpty() || lines.front() != QLatin1String(kRegistryHeader)) return std::nullopt;

  RegistryDocument document;
  QString currentKey;
  for (qsizetype n = 1; n < lines.size(); ++n) {
    const QString line = lines[n].trimmed();
    if (line.isEmpty() || line.startsWith(';')) continue;

    if (line.startsWith('[')) {
      if (!line.endsWith(']')) return std::nullopt;
      currentKey = line.mid(1, line.size() - 2);
      if (!validKeyPath(currentKey)) return std::nullopt;
      document.addKey(currentKey);
      continue;
    }

    if (currentKey.isEmpty()) return std::nullopt;
    qsizetype pos = 0;
    std::optional<QString> name = unquote(line, pos);
    if (!name || pos >= line.size() || line[pos] != '=') return std::nullopt;
    ++pos;

    RegistryValue value;
    value.name = *name;
    if (pos < line.size() && line[pos] == '"') {
      std::optional<QString> textValue = unquote(line, pos);
      // Anything left after the closing quote rejects the text, even a comment.
      if (!textValue || pos != line.size()) return std::nullopt;
      value.type = RegistryValue::Type::String;
      value.text = *textValue;
    } else if (QStringView(line).mid(pos).startsWith(QLatin1String("dword:"))) {
      std::optional<std::int32_t> number = parseDword(QStringView(line).mid(pos + 6));
      if (!number) return std::nullopt;
      value.type = RegistryValue::Type::Integer;
      value.number = *number;
    } else {
      return std::nullopt;
    }
    // When a name occurs twice under a key, the later line wins.
    document.setValue(currentKey, value);
  }
  return document;
}

std::optional<QStringList> SplitKeyPath(const QString& path) {
  QString trimmed = path;
  if (trimmed.startsWith('\\')) trimmed.remove(0, 1);
  if (trimmed.endsWith('\\')) trimmed.chop(1);
  if (trimmed.isEmpty()) return QStringList{};
  const QStringList parts = trimmed.split('\\');
  for (const QString& part : parts) {
    // Two backslashes in a row inside the path give an empty part and fail here, as do spaces
    // around a part. "\SOFTWARE\Corvane\" passes as SOFTWARE and Corvane.
    if (part.isEmpty() || part.trimmed() != part || hasControlCharacter(part)) return std::nullopt;
  }
  return parts;
}
