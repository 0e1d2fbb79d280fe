// Arbitrary bytes as the single-instance message, arriving in pieces of arbitrary
// sizes as a socket delivers them. The collector's verdict must not depend on the
// pieces; the text is what came before the first zero byte; and parameters taken
// from it survive being sent again.
#include <QByteArrayView>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringList>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/system/single_instance.h"

namespace {

using single_instance::MessageCollector;

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte chooses the piece size, the rest is the stream of bytes.
  const std::size_t piece = std::size_t(data[0]) % 17 + 1;
  const char* bytes = reinterpret_cast<const char*>(data + 1);
  const std::size_t length = size - 1;

  MessageCollector whole, pieces;
  whole.Take(bytes, length);
  for (std::size_t at = 0; at < length && pieces.state() == MessageCollector::State::Incomplete; at += piece)
    pieces.Take(bytes + at, std::min(piece, length - at));
  Require(whole.state() == pieces.state());

  const void* zero = std::memchr(bytes, 0, length);
  const std::size_t textLength = zero ? std::size_t(static_cast<const char*>(zero) - bytes) : length;
  if (textLength + 1 > single_instance::kMaxMessageBytes) {
    Require(whole.state() == MessageCollector::State::TooLong);
    return 0;
  }
  Require(whole.state() == (zero ? MessageCollector::State::Complete : MessageCollector::State::Incomplete));
  if (!zero) return 0;
  Require(whole.text() == std::string(bytes, textLength) && pieces.text() == whole.text());

  // The receiver takes UTF-8 only, and the main window one parameter a line.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = decoder.decode(QByteArrayView(whole.text().data(), qsizetype(whole.text().size())));
  if (decoder.hasError()) return 0;
  static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
  const QStringList lines = text.split(lineEnd, Qt::SkipEmptyParts);
  std::vector<std::string> parameters;
  for (const QString& line : lines) parameters.push_back(line.toStdString());
  const std::string resent = single_instance::EncodeParameters(parameters);
  MessageCollector again;
  Require(again.Take(resent.data(), resent.size()) == MessageCollector::State::Complete);
  const QStringList back = QString::fromStdString(again.text()).split(lineEnd, Qt::SkipEmptyParts);
  Require(back == lines);
  return 0;
}
