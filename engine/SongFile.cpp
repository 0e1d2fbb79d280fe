/*
 * Tells songs from other files by extension alone and words the refusals. SongFormats is the one
 * table of kinds; IsSongFile searches it without opening the file, so a match does not promise
 * that the sound decodes. That shows only when the audio layer opens the song, and SongOpenProblem
 * turns its error code into text. kSongsReadText is a separate sentence, not built from the table,
 * so a new format has to be added to both.
 */
#include "engine/SongFile.h"

#include <QFileInfo>

#include "platform/audio/audio_layer.h"

const QString kSongsReadText =
    QStringLiteral("It reads MP3, WAV, AIFF, FLAC, Ogg, Opus, M4A, AAC, WMA, WavPack and the sound of videos.");

const std::vector<TSongFormat>& SongFormats() {
  // Keep the suffixes in lower case: IsSongFile lowers only the path's suffix before comparing.
  static const std::vector<TSongFormat> formats = {
      {QStringLiteral("MP3 files"), {QStringLiteral("mp3")}},
      {QStringLiteral("WAV files"), {QStringLiteral("wav")}},
      {QStringLiteral("AIFF files"), {QStringLiteral("aif"), QStringLiteral("aiff"), QStringLiteral("aifc")}},
      {QStringLiteral("FLAC files"), {QStringLiteral("flac")}},
      {QStringLiteral("Ogg Vorbis files"), {QStringLiteral("ogg"), QStringLiteral("oga")}},
      {QStringLiteral("Opus files"), {QStringLiteral("opus")}},
      {QStringLiteral("M4A files"), {QStringLiteral("m4a")}},
      {QStringLiteral("AAC files"), {QStringLiteral("aac")}},
      {QStringLiteral("WMA files"), {QStringLiteral("wma")}},
      {QStringLiteral("WavPack files"), {QStringLiteral("wv")}},
      {QStringLiteral("Videos"),
       {QStringLiteral("mp4"), QStringLiteral("m4v"), QStringLiteral("mov"), QStringLiteral("mkv"),
        QStringLiteral("webm")}},
  };
  return formats;
}

bool IsSongFile(const QString& path) {
  // Only the part after the last dot counts: "Song.v2.FLAC" gives "flac". A name without a dot
  // gives an empty suffix, which no entry holds.
  const QString suffix = QFileInfo(path).suffix().toLower();
  for (const TSongFormat& format : SongFormats())
    if (format.suffixes.contains(suffix)) return true;
  return false;
}

QString AnyCasePattern(const QString& suffix) {
  QString pattern = QStringLiteral("*.");
  // Digits have no case and stay as they are: "mp3" becomes "*.[mM][pP]3".
  for (const QChar c : suffix)
    pattern += c.isLetter() ? QStringLiteral("[%1%2]").arg(c.toLower(), c.toUpper()) : QString(c);
  return pattern;
}

QString NotASongText() { return QStringLiteral("This file is not a song Tonalift can read. ") + kSongsReadText; }

QString NoSuchSongText(const QString& path) {
  return QStringLiteral("The song \"%1\" cannot be opened: there is no such file.").arg(path);
}

QString SongOpenProblem(int code) {
  switch (code) {
    case BASS_ERROR_FILEFORM: return QStringLiteral("\r\n") + NotASongText();
    case BASS_ERROR_FORMAT:
      return QStringLiteral("\r\nTonalift cannot decode the sound in this file. ") + kSongsReadText;
    case BASS_ERROR_FILEOPEN:
      return QStringLiteral("\r\nThe file cannot be opened: it is missing, not a plain file, or not readable.");
    default: return {};
  }
}
